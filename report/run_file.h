// A whole file the run writes beside its report (the JSON document, the HTML page): put in place
// by the file layer's one rule for the files a run writes, and its outcome logged.
#pragma once

#include <string>

#include "util/text.h"

namespace qln {

struct Run;

/// Writes bytes to the file path names as a whole-file write in place of the old one (or into
/// the stream, FIFO or nowhere the name stands for); " x <path> written" goes to the run log, or
/// why it could not be, which is a failure (status 3).
void WriteRunFile(Run& run, const Text& path, const std::string& bytes);
/// The file path names is not written this run, for the reason why: logged, and a failure.
void SkipRunFile(Run& run, const Text& path, const Text& why);

}  // namespace qln
