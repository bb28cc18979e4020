// The configuration file: its 19 numbered lines and the keyword lines after them, read into the
// run's settings.
#pragma once

#include <string_view>

namespace qln {

struct Run;
struct Settings;

/// Reads the 19 lines of the configuration file and the keyword lines after them into
/// run.settings.
void ReadConfiguration(Run& run, std::string_view path);
/// Stores the value of one keyword line in settings; a line without a known keyword is ignored.
void ApplyKeywordLine(Settings& settings, std::string_view line);

}  // namespace qln
