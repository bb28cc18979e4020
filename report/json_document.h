// The run as one JSON document, for scripts, web pages and monitoring: what the report shows and
// what its rows leave out, per destination.
#pragma once

#include <string>

#include "util/text.h"

namespace qln {

struct Run;

/// The layout version of the document: raised when a field changes its meaning or goes away.
constexpr int kJsonFormat = 1;

/// The document of the run as it stands, in UTF-8 and ended by a line end; status is the exit
/// status the run has at that point.
std::string JsonDocument(Run& run, int status);
/// Writes the document to the configured JsonFile, when there is one, as a whole-file write in
/// place of the old one; a document that cannot be written is logged and is a failure.
void WriteJsonFile(Run& run);
/// The JsonFile is not written this run, for the reason why: logged, and a failure.
void SkipJsonFile(Run& run, const Text& why);

}  // namespace qln
