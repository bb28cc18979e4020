// The run as one JSON document, for scripts, web pages and monitoring: what the report shows and
// what its rows leave out, per destination.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "util/text.h"

namespace qln {

struct Run;

/// The layout version of the document: raised when a field changes its meaning or goes away.
constexpr int kJsonFormat = 2;

/// The first name list entry of each address text, as the report's rows match them.
using NameEntries = std::unordered_map<std::string, std::size_t>;
NameEntries FirstEntries(const Run& run);
/// The name of name list entry n, whole, in UTF-8, without the blanks that end it.
std::string ListedName(const Run& run, std::size_t n);

/// The document of the run as it stands, in UTF-8 and ended by a line end; status is the exit
/// status the run has at that point.
std::string JsonDocument(Run& run, int status);
/// Writes the document to the configured JsonFile, when there is one, as a whole-file write in
/// place of the old one; a document that cannot be written is logged and is a failure.
void WriteJsonFile(Run& run);
/// The JsonFile and the HtmlFile, those that are set, are not written this run, for the reason
/// why: logged, and a failure each.
void SkipJsonAndHtmlFiles(Run& run, const Text& why);
/// Writes the run's HTML page (made from the document) to the configured HtmlFile, when there is
/// one, as WriteJsonFile writes the document.
void WriteHtmlFile(Run& run);

}  // namespace qln
