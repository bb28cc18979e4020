// The entry point: module start-up, the configuration, the report run and the one exit path.
#pragma once

#include <string_view>

#include "util/text.h"

namespace qln {

struct Environment;
struct Run;

/// The exit status when no configuration file is found (the run and qln --check alike).
constexpr int kStatusNoConfiguration = 2;

/// How a run meets the machine: a real process, or a test that reads the model back.
struct StartOptions {
  bool realMachine = true;  ///< detect the terminal, speaker and keys; false: as set up in Run
};

/// The whole program over an already constructed run: start-up, configuration, report run,
/// exit path. Returns the process exit status.
int RunProgram(Run& run, int argc, const char* const* argv, const StartOptions& options);

/// The environment variable whose list is searched for the program's files: "QLN" when it has a
/// value, else "PATH".
Text SearchVariable(const Environment& env);
/// The directory list of the run's search variable, as the environment gave it at the start.
std::string_view SearchList(const Run& run);
/// Finds the configuration file (argument or "QLN.CFG") along the search variable's list.
std::string FindConfiguration(Run& run, std::string_view name);
/// No configuration file found by that name: standard error says so, and where the package's
/// configuration is when it is there (a run given no name does not look in /etc/qln).
void ReportNoConfiguration(Run& run, std::string_view name);

}  // namespace qln
