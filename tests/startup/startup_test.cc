// The whole program over a run of its own: the usage text, a fatal error during start-up, a
// finished report and a signal, each ending through the one exit path with its status.
#include "startup/startup.h"

#include <csignal>

#include "console/console.h"
#include "host/signals.h"
#include "tests/support/regex.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

using test_support::RunFixture;
namespace fs = std::filesystem;

class ProgramTest : public RunFixture {
 protected:
  // Puts the program name in front, as in a real argument list, and returns the exit status. No
  // null pointer ends the list, so the count alone tells where it stops.
  int Start(std::vector<const char*> args) {
    args.insert(args.begin(), "qln");
    return RunProgram(run(), static_cast<int>(args.size()), args.data(), StartOptions{false});
  }
};

// Has no newline at its end, since it is compared with the whole text of the screen.
const char* const kUsage =
    "Usage : QLN.EXE without parameters searches for QLN.CFG\n"
    "        QLN.EXE QLN1.CFG searches for QLN1.CFG\n"
    "        QLN.EXE QLN2.CFG searches for QLN2.CFG\n"
    "        and so on...";

TEST_F(ProgramTest, WithoutAConfigurationTheUsageTextEndsWithStatusTwo) {
  fs::current_path(dir_);
  // A configuration under another name, which must not be taken for the one looked for.
  Put("OTHER.CFG", "");
  for (std::vector<const char*> args : {std::vector<const char*>{}, {"QLN1.CFG"}}) {
    // Text from before the run: the comparison with the usage text alone shows that the screen was
    // cleared first.
    ConsoleWrite(run().console, "left on the screen");
    EXPECT_EQ(Start(args), 2);
    EXPECT_EQ(ScreenText(), kUsage);
    EXPECT_EQ(CellAt(run().console.machine.screen, 1, 1).attr, 0x0E);
    // The text on the screen keeps its colour, but the attribute for further output is back at
    // 0x07.
    EXPECT_EQ(run().console.machine.screen.attr, 0x07);
  }
}

TEST_F(ProgramTest, AFatalErrorWhileReadingTheConfigurationEndsWithStatusOneAndNoLog) {
  std::string cfg = "C:\\NET\r\nC:\\HOLD\r\n\r\nY\r\n\r\n2:280/1\r\n.\r\nALL\r\nY\r\nY\r\n12abc\r\n";
  Put("BAD.CFG", cfg);
  fs::current_path(dir_);
  EXPECT_EQ(Start({"BAD.CFG"}), 1);
  // The last four digits of the offset are matched by pattern only, so the test does not depend on
  // their value.
  EXPECT_TRUE(std::regex_match(
      Row(1), std::regex(R"( \* Runtime Error 106 occured at offset 0002:[0-9A-F]{4} \*)")))
      << Row(1);
  EXPECT_TRUE(std::regex_match(
      run().console.failures.lines,
      std::regex(
          R"(qln: BAD.CFG, line 11 \(first notification message number\): "12abc" is not )" R"(a number\n)" R"(qln: BAD.CFG, line 11: runtime error 106 at offset 0002:[0-9A-F]{4} )" R"(\(Vexlor Runtime Error #106\)\n)")))
      << run().console.failures.lines;
  EXPECT_FALSE(Exists("hold.rep"));
}

TEST_F(ProgramTest, AFinishedReportEndsWithStatusZeroAndAClosedLog) {
  fs::create_directories(dir_ / "net");
  Put("QLN.CFG", "C:\\NET\r\nC:\\HOLD\r\n\r\nY\r\nBye\r\n2:280/1.0\r\n.\r\nALL\r\nN\r\nN\r\n0\r\n");
  SetEnv("QLN", "C:\\");
  Put("NAMES.QLN", "");
  fs::create_directories(dir_ / "vx");
  EXPECT_EQ(Start({}), 0);
  EXPECT_EQ(run().console.failures.lines, "");
  EXPECT_FALSE(run().console.log.open);
  std::string log = Read("hold.rep");
  EXPECT_NE(log.find(" * Version : v" QLN_VERSION "\r\n"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(log.find("! Runtime Error"), std::string::npos) << log;
  std::string asc = Read("hold.asc");
  EXPECT_NE(asc.find("Quorlen v" QLN_VERSION "\r\n\r\nBye\x01\r\n"), std::string::npos);
  EXPECT_EQ(run().console.machine.screen.attr, 0x07);
}

TEST_F(ProgramTest, ASignalEndsTheRunWithItsStatus) {
  // Must come before the signal is raised, as SIGTERM would otherwise end the test program.
  // raise() returns after the handler has run, so the signal is already pending when the program
  // starts.
  InstallSignalHandlers();
  std::raise(SIGTERM);
  int status = Start({});
  // Cleared before the checks, so that the signal cannot end the run of a later test.
  ClearPendingSignal();
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(ScreenText(), "");  // the usage text was not written any more
}

}  // namespace
}  // namespace qln
