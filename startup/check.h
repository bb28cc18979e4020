// qln --check: the configuration and every file it names read and resolved, and shown, with the
// warnings a sysop should act on; nothing is written, created or locked.
#pragma once

#include <string>
#include <string_view>

namespace qln {

struct Run;

/// Checks the configuration found by name; the text for standard output goes into out. 0
/// without a warning, 3 with one, 1 when the configuration cannot be read, 2 when none is found.
int CheckConfiguration(Run& run, std::string_view name, std::string& out);

}  // namespace qln
