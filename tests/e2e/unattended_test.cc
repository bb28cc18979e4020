// Running unattended on Linux, end to end: questions answered on the command line, the program's
// files found beside a configuration given by path, and notifications at most as often as asked.
#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

class Unattended : public FaultSystem {
 protected:
  /// A run with the one argument.
  Outcome StartWith(const std::string& arg) {
    Launch launch;
    launch.args = {arg};
    return StartWithFiles(launch);
  }
};

TEST_F(Unattended, HelpAndVersionAreAnsweredOnStandardOutputWithStatusZero) {
  struct Case {
    const char* arg;
    const char* starts;  ///< the first line of standard output
  } cases[] = {{"--help", "Usage: qln [configuration-file]\n"},
               {"-h", "Usage: qln [configuration-file]\n"},
               {"--version", "qln (Quorlen) 1.20a\n"}};
  for (const Case& c : cases) {
    Outcome o = StartWith(c.arg);
    EXPECT_EQ(o.status, 0) << c.arg;
    EXPECT_EQ(o.out.rfind(c.starts, 0), 0u) << c.arg << ": " << o.out;
    EXPECT_EQ(o.err, "") << c.arg;
  }
  Outcome help = StartWith("--help");
  for (const char* named : {"QLN_DRIVE_X", "POINTNET", "man qln", "3 finished with"})
    EXPECT_NE(help.out.find(named), std::string::npos) << named;

  // Anything else is a configuration file name, as ever: here one that does not exist.
  Outcome other = StartWith("--helpme");
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.out.rfind("Usage : QLN.EXE", 0), 0u) << other.out;
}

}  // namespace
}  // namespace qln::e2e
