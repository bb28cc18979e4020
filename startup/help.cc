// The short usage and the version, for a person at the console or a package's scripts.
#include "startup/help.h"

namespace qln {

namespace {

// The adjacent literals join into one string, so each printed line needs its own \n. An option
// described here is only text: the matching is done separately in HelpAnswer.
constexpr std::string_view kUsage =
    "Usage: qln [--json] [configuration-file]\n"
    "Reports per destination the netmail and attached files waiting in the netmail\n"
    "directory of the configuration, and writes the notifications it asks for.\n"
    "\n"
    "  configuration-file  used instead of QLN.CFG; looked for as named, then in each\n"
    "                      directory of QLN (or of PATH when QLN is unset)\n"
    "  --json              standard output gets the run as one JSON document (nothing\n"
    "                      drawn, no key waited for); report files, log and\n"
    "                      notifications as configured\n"
    "  -h, --help          show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Environment:\n"
    "  QLN          directory list (;-separated) for QLN.CFG, NAMES.QLN and COLORS.QLN\n"
    "  PATH         the fallback for QLN, and where ERROR.DAT is looked for first\n"
    "  POINTNET     the point net of this system\n"
    "  QLN_DRIVE_X  the host directory of the DOS drive X: (default /)\n"
    "\n"
    "Exit status: 0 done, 1 fatal error, 2 no configuration file, 3 finished with\n"
    "errors, 128+n ended by signal n.\n"
    "The configuration lines and keywords are described in the manual page: man qln\n";

constexpr std::string_view kVersion = "qln (Quorlen) 1.20a\n";

}  // namespace

// The argument is compared whole and by case, so "--HELP" or "-hx" is not recognised. The views
// returned point at constants of static storage and stay valid for the whole run.
std::string_view HelpAnswer(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return kUsage;
  if (argument == "--version") return kVersion;
  // An empty view means the argument asks for neither text; "--json", a file name and an empty
  // argument all end here.
  return {};
}

}  // namespace qln
