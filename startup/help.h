// The answers to --help, -h and --version, given before anything else starts.
#pragma once

#include <string_view>

namespace qln {

/// The text that answers a command-line argument that asks about the program (--help, -h,
/// --version), or empty when the argument is a configuration file name like any other.
std::string_view HelpAnswer(std::string_view argument);

}  // namespace qln
