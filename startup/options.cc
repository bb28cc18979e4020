// The command line: a table of options, each with what it sets and its line of the usage text.
#include "startup/options.h"

#include "msgbase/address.h"
#include "util/version.h"

namespace qln {

namespace {

/// One option: its names, whether a configuration file may follow it, and what it sets.
struct OptionRule {
  std::string_view name;   ///< "--check"
  std::string_view alias;  ///< a short name ("-h"), or empty
  void (*apply)(CommandLine&);
};

constexpr std::string_view kUsage =
    "Usage: qln [--check | --dry-run] [--json] [configuration-file]\n"
    "       qln --history [--json | --reset] [address ...] [configuration-file]\n"
    "Reports per destination the netmail and attached files waiting in the netmail\n"
    "directory of the configuration, and writes the notifications it asks for.\n"
    "\n"
    "  configuration-file  used instead of QLN.CFG; looked for as named, then in each\n"
    "                      directory of QLN (or of PATH when QLN is unset); a name\n"
    "                      that begins with - is given as ./-name or after --\n"
    "  --check             read the configuration, the name list, the colour file, the\n"
    "                      template and ERROR.DAT, show every line as read and every\n"
    "                      path on the host, and warn of what looks wrong; writes,\n"
    "                      creates and locks nothing\n"
    "  --dry-run           the whole run on the screen, writing, creating, changing and\n"
    "                      removing nothing; lists the notifications it would write\n"
    "  --json              standard output gets the run as one JSON document (nothing\n"
    "                      drawn, no key waited for); report files, log and\n"
    "                      notifications as configured\n"
    "  --history           what the run history (History) says of each destination\n"
    "                      waiting, or of the addresses given: since when it waits,\n"
    "                      when it last collected, its bytes over 30 days; no run\n"
    "  --reset             with --history: set the history's database aside, so that\n"
    "                      the next run begins a new one (the old file is kept)\n"
    "  -h, --help          show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Environment:\n"
    "  QLN            directory list (;-separated) for QLN.CFG, NAMES.QLN and COLORS.QLN\n"
    "  PATH           the fallback for QLN, and where ERROR.DAT is looked for first\n"
    "  POINTNET       the point net of this system\n"
    "  QLN_DRIVE_X    the host directory of the DOS drive X: (default /)\n"
    "  QLN_LOCK_WAIT  seconds to wait for another run's lock (default 60)\n"
    "  QLN_THREADS    threads that read the netmail and the outbound ahead\n"
    "\n"
    "Exit status: 0 done, 1 fatal error, 2 no configuration file or a wrong command\n"
    "line, 3 finished with errors (--check: with warnings), 128+n ended by signal n.\n"
    "The configuration lines and keywords are described in the manual page: man qln\n";

constexpr std::string_view kVersion = "qln (Quorlen) " QLN_VERSION "\n";

constexpr std::string_view kShortUsage =
    "usage: qln [--check | --dry-run] [--json] [configuration-file] (qln --help tells more)";

/// A second mode on one command line is a mistake, not a choice.
void SetMode(CommandLine& c, RunMode mode, std::string_view name) {
  if (c.mode != RunMode::kReport && c.mode != mode && c.problem.empty()) {
    c.badArgument = name;
    c.problem = c.mode == RunMode::kHistory || mode == RunMode::kHistory
                    ? "--history cannot be given with --check or --dry-run"
                    : "--check and --dry-run cannot be given together";
  }
  c.mode = mode;
}

// Adding an option is adding its row here and its lines to the usage text.
constexpr OptionRule kOptions[] = {
    {"--help", "-h", [](CommandLine& c) { c.answer = kUsage; }},
    {"--version", "", [](CommandLine& c) { c.answer = kVersion; }},
    {"--check", "", [](CommandLine& c) { SetMode(c, RunMode::kCheck, "--check"); }},
    {"--dry-run", "", [](CommandLine& c) { SetMode(c, RunMode::kDryRun, "--dry-run"); }},
    {"--json", "", [](CommandLine& c) { c.json = true; }},
    {"--history", "", [](CommandLine& c) { SetMode(c, RunMode::kHistory, "--history"); }},
    {"--reset", "", [](CommandLine& c) { c.reset = true; }},
};

const OptionRule* FindOption(std::string_view argument) {
  for (const OptionRule& rule : kOptions)
    if (argument == rule.name || (!rule.alias.empty() && argument == rule.alias)) return &rule;
  return nullptr;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine c;
  bool named = false;
  bool optionsEnded = false;  // after "--" every argument is a configuration file's name
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && !argument.empty() && argument[0] == '-') {
      const OptionRule* rule = FindOption(argument);
      if (rule == nullptr) {
        if (c.problem.empty()) {
          c.badArgument = argument;
          c.problem = "unknown option";
        }
        continue;
      }
      rule->apply(c);
      // A question about the program is answered whatever else the line holds.
      if (!c.answer.empty()) return c;
      continue;
    }
    // With --history, the addresses asked about come before the configuration file.
    if (c.mode == RunMode::kHistory && IsAddressText(argument)) {
      c.addresses.emplace_back(argument);
      continue;
    }
    if (named && c.problem.empty()) {
      c.badArgument = argument;
      c.problem = "only one configuration file may be given";
    }
    if (!named) c.configName = argument;
    named = true;
  }
  // The check writes its own text to standard output: it has no document to give.
  if (c.json && c.mode == RunMode::kCheck && c.problem.empty()) {
    c.badArgument = "--json";
    c.problem = "--check and --json cannot be given together";
  }
  if (c.reset && c.mode != RunMode::kHistory && c.problem.empty()) {
    c.badArgument = "--reset";
    c.problem = "--reset is given with --history only";
  }
  if (c.reset && c.json && c.problem.empty()) {
    c.badArgument = "--reset";
    c.problem = "--reset and --json cannot be given together";
  }
  return c;
}

std::string_view ShortUsage() { return kShortUsage; }

}  // namespace qln
