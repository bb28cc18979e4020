// The configuration file: its 19 numbered lines and the keyword lines after them, read into the
// run's settings.
#pragma once

#include <string_view>
#include <vector>

#include "util/text.h"

namespace qln {

struct Run;
struct Settings;

/// Reads the 19 lines of the configuration file and the keyword lines after them into
/// run.settings; with lines, every line as read is kept there too.
void ReadConfiguration(Run& run, std::string_view path, std::vector<Text>* lines = nullptr);
/// What configuration line lineNo (1 to 19) is for; empty for any other.
std::string_view LinePurpose(int lineNo);
/// What the keyword of a line after line 19 is for, the keyword as the manual spells it and the
/// value after it; empty when the line holds no known keyword.
std::string_view KeywordPurpose(std::string_view line, std::string_view* keyword = nullptr,
                                std::string_view* value = nullptr);
/// Stores the value of one keyword line in settings; a line without a known keyword is ignored.
void ApplyKeywordLine(Settings& settings, std::string_view line);

}  // namespace qln
