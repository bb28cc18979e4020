// The command line: the options the program knows, each a row of one table, and the
// configuration file named after them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qln {

/// What a run does.
enum class RunMode : std::uint8_t {
  kReport,   ///< the report run
  kCheck,    ///< --check: reads and resolves the configuration, writes and locks nothing
  kDryRun,   ///< --dry-run: the whole report run, writing, creating and removing nothing
  kHistory,  ///< --history: what the run history says, no report run
};

/// The command line as read.
struct CommandLine {
  RunMode mode = RunMode::kReport;
  bool json = false;   ///< --json: standard output gets the run as one JSON document
  bool reset = false;  ///< --reset (with --history): the history set aside
  std::vector<std::string> addresses;  ///< --history: the addresses asked about
  std::string configName;              ///< the configuration file as given; empty: QLN.CFG
  std::string_view answer;  ///< the text that answers --help or --version; nothing else runs
  std::string badArgument;  ///< the argument that could not be understood ...
  std::string problem;      ///< ... and what is wrong with it; the program ends with status 2
};

/// Reads the arguments after the program's name.
CommandLine ReadCommandLine(int argc, const char* const* argv);
/// The one-line usage given after a wrong command line.
std::string_view ShortUsage();

}  // namespace qln
