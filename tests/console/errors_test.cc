// Error texts from ERROR.DAT, the run log, and the exit path on the screen, in the log and in the
// exit status.
#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/dosfile.h"
#include "tests/support/dos_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "console/report_files.h"
#include "console/runlog.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/regex.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

using test_support::ExpectFatal;
using test_support::RunFixture;
using test_support::TemporaryFiles;
namespace fs = std::filesystem;

/// One 36-byte record: a length byte and the text, NUL-padded.
std::string Record(std::uint8_t length, const std::string& text) {
  std::string r(1, static_cast<char>(length));
  r += text;
  r.resize(36, '\0');
  return r;
}

using ErrorTextTest = RunFixture;

TEST_F(ErrorTextTest, WithoutTheFileEveryNumberGetsTheFallback) {
  EXPECT_EQ(ErrorTextFor(con(), 2), "Vexlor Runtime Error #2");
  EXPECT_EQ(ErrorTextFor(con(), 214), "Vexlor Runtime Error #214");
}

TEST_F(ErrorTextTest, RecordsGiveTheirTextWithoutTrailingBlanks) {
  std::string file = Record(14, "File not found") + Record(10, "Two  words") +
                     Record(9, "Trailing ") + Record(6, "      ") + Record(35, std::string(35, 'z')) +
                     Record(200, std::string(34, 'w') + "!");
  Put("bin/ERROR.DAT", file);
  fs::current_path(dir_);
  SetEnv("PATH", "/nowhere:bin");
  struct Case {
    int number;
    std::string text;
  };
  for (const Case& c : {Case{1, "File not found"}, Case{2, "Two  words"}, Case{3, "Trailing"},
                        Case{4, ""}, Case{5, std::string(35, 'z')},
                        Case{6, std::string(34, 'w') + "!"},  // length above 35: all 35
                        Case{0, "Vexlor Runtime Error #0"}, Case{215, "Vexlor Runtime Error #215"},
                        Case{255, "Vexlor Runtime Error #255"}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ErrorTextFor(con(), c.number).str(), c.text);
  }
}

TEST_F(ErrorTextTest, TheFileIsLookedForInTheCurrentDirectoryFirst) {
  Put("bin/ERROR.DAT", Record(5, "Found"));
  Put("here/ERROR.DAT", Record(4, "Here"));
  fs::create_directories(dir_ / "empty");
  fs::current_path(dir_ / "empty");
  SetEnv("PATH", "../bin");
  EXPECT_EQ(ErrorTextFor(con(), 1), "Found");
  fs::current_path(dir_ / "here");
  auto another = std::make_unique<Console>();  // another run: this one found its file already
  EXPECT_EQ(ErrorTextFor(*another, 1), "Here");
}

// The file is looked for and read once in a run, however many texts the run asks for (a flow file
// of a million missing files asks for "File not found" a million times).
TEST_F(ErrorTextTest, TheFileIsReadOncePerRun) {
  Put("bin/ERROR.DAT", Record(5, "First") + Record(6, "Second"));
  fs::current_path(dir_);
  SetEnv("PATH", "bin");
  const std::uint64_t opened = con().machine.fs.test->opens;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ErrorTextFor(con(), 1 + i % 2).size(), 5u + i % 2);
  EXPECT_EQ(con().machine.fs.test->opens - opened, 1u);
}

TEST_F(ErrorTextTest, AShortFileIsFatalErrorOneHundred) {
  // Three records and a part of a fourth.
  Put("bin/ERROR.DAT", Record(1, "a") + Record(1, "b") + Record(1, "c") + "\x01" "d");
  fs::current_path(dir_);
  SetEnv("PATH", "bin");
  EXPECT_EQ(ErrorTextFor(con(), 3), "c");
  ExpectFatal([&] { ErrorTextFor(con(), 4); }, 100, kSrcErrors);
}

TEST_F(ErrorTextTest, TheShippedFileHoldsEveryNumber) {
  fs::path bin = fs::path(QLN_BINARY).parent_path();
  ASSERT_TRUE(fs::exists(bin / "ERROR.DAT")) << "built next to the program";
  EXPECT_EQ(fs::file_size(bin / "ERROR.DAT"), 214u * 36u);
  SetEnv("PATH", bin.string());
  EXPECT_EQ(ErrorTextFor(con(), 2), "File not found");
  EXPECT_EQ(ErrorTextFor(con(), 5), "Access denied");
  EXPECT_EQ(ErrorTextFor(con(), 106), "Invalid numeric format");
  EXPECT_EQ(ErrorTextFor(con(), 203), "Out of memory");
  EXPECT_EQ(ErrorTextFor(con(), 214), "Collection overflow error");
}

using RunLogTest = RunFixture;

TEST_F(RunLogTest, LinesEndInCrLfAndASecondRunReplacesTheLog) {
  run().settings.reportBaseName = "C:\\HOLD";
  con().log.enabled = true;
  for (const char* line : {" x first run", " x second run"}) {
    OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
    LogLine(con().log, line);
    LogLine(con().log, "");
    CloseRunLog(con().log, con().machine.fs);
    EXPECT_EQ(Read("hold.rep"), std::string(line) + "\r\n\r\n");
  }
}

TEST_F(RunLogTest, ALogThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn) {
  run().settings.reportBaseName = "C:\\NO\\HOLD";
  con().log.enabled = true;
  OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
  LogLine(con().log, " x dropped");
  // Said at the end of the run, where the report's title cannot overwrite it.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(ExitHandler(con(), nullptr, 0), 0);
  EXPECT_EQ(Row(1), "Error creating C:\\NO\\HOLD.REP");
  EXPECT_EQ(CellAt(con().machine.screen, 1, 1).attr, 0x0C);
  EXPECT_EQ(Row(2), "");
}

TEST_F(RunLogTest, AFailedLogWriteIsFatal) {
  con().log.enabled = true;
  ASSERT_EQ(DosCreate(con().machine.fs, "/dev/full", con().log.file), 0);
  con().log.open = true;
  ExpectFatal([&] { LogLine(con().log, " x line"); }, kDiskWrite);
}

using ExitTest = RunFixture;

TEST_F(ExitTest, AFatalErrorIsShownLoggedAndEndsWithStatusOne) {
  run().settings.reportBaseName = "C:\\HOLD";
  con().log.enabled = true;
  OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
  LogLine(con().log, " x before");
  con().machine.screen.attr = 0x0E;
  FatalError f{106, 1, 2};
  EXPECT_EQ(ExitHandler(con(), &f, 1), 1);
  EXPECT_EQ(Row(1), " * Runtime Error 106 occured at offset 0001:0002 *");
  EXPECT_EQ(CellAt(con().machine.screen, 2, 1).attr, 0x0C);
  EXPECT_EQ(con().machine.screen.cursorRow, 2);
  EXPECT_EQ(con().machine.screen.attr, 0x07);  // colours back to normal
  EXPECT_FALSE(con().log.open);
  EXPECT_EQ(Read("hold.rep"), " x before\r\n! Runtime Error 106 occured at offset 0001:0002\r\n");
}

TEST_F(ExitTest, TheLocationIsFourHexDigitsEach) {
  FatalError f{203, 0, 419};
  EXPECT_EQ(ExitHandler(con(), &f, 1), 1);
  EXPECT_EQ(Row(1), " * Runtime Error 203 occured at offset 0000:01A3 *");
  FatalError g{2, 0xBEEF, 0xFFFF};
  ExitHandler(con(), &g, 1);
  EXPECT_EQ(Row(2), " * Runtime Error 2 occured at offset BEEF:FFFF *");
}

// The log is written beside the old one and put in its place at the end of the run. One whose
// last lines cannot be written then (a full disk) is dropped and the old log stays; on an orderly
// end that failure is the run's fatal error.
TEST_F(ExitTest, ALogThatCannotBeWrittenAtTheEndIsDroppedAndTheOldOneStays) {
  for (bool orderly : {true, false}) {
    SCOPED_TRACE(orderly ? "orderly end" : "fatal error");
    Put("hold.rep", "old log\r\n");
    run().settings.reportBaseName = "C:\\HOLD";
    con().log.enabled = true;
    OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
    LogLine(con().log, std::string(200, 'x'));
    FatalError f{106, 1, 2};
    int status = 0;
    InjectFault(DosCall::kWrite, "/.qln-hold.rep-", 0, kDiskWrite);  // a full disk
    status = ExitHandler(con(), orderly ? nullptr : &f, orderly ? 0 : 1);
    dosTest_.faults.clear();
    EXPECT_EQ(status, 1);
    char where[8];
    std::snprintf(where, sizeof where, "%04X:", orderly ? kSrcRunLog : 1);
    const std::string number = orderly ? "101" : "106";
    EXPECT_EQ(Row(1).rfind(" * Runtime Error " + number + " occured at offset " + where, 0), 0u)
        << Row(1);
    EXPECT_FALSE(con().log.open);
    EXPECT_EQ(Read("hold.rep"), "old log\r\n");
    EXPECT_TRUE(TemporaryFiles(dir_).empty());
    InitScreen(con().machine.screen, 25);
  }
}

TEST_F(ExitTest, AnOrderlyEndShowsNothingAndKeepsItsStatus) {
  run().settings.reportBaseName = "C:\\HOLD";
  con().log.enabled = true;
  OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
  LogLine(con().log, " x only");
  ConsoleWrite(con(), "\x1b[1;35mend");
  EXPECT_EQ(ExitHandler(con(), nullptr, 0), 0);
  EXPECT_EQ(ScreenText(), "end");
  EXPECT_EQ(con().machine.screen.attr, 0x07);
  EXPECT_EQ(Read("hold.rep"), " x only\r\n");
}

using FailureTest = RunFixture;

TEST_F(FailureTest, EachFailureIsOnePlainLineAndTurnsAFinishedRunIntoStatusThree) {
  EXPECT_EQ(StatusAfterFailures(con().failures, 0), 0);
  ReportFailure(con().failures, "C:\\OUT\\HOLD.ASC", "Access denied");
  ReportFailure(con().failures, "C:\\NET\\x\x1b[2J\r\n.MSG", "Bad\x7f text");
  ReportFailure(con().failures, "", "runtime error 201 at offset 0010:0000 (Error 201)");
  EXPECT_EQ(FailureLines(con().failures),
            "qln: C:\\OUT\\HOLD.ASC: Access denied\n"
            "qln: C:\\NET\\x?[2J??.MSG: Bad? text\n"
            "qln: runtime error 201 at offset 0010:0000 (Error 201)\n");
  // Only an orderly finish becomes 3; a stop, a fatal error or a signal keeps its own status.
  for (int status : {0, 1, 2, 130})
    EXPECT_EQ(StatusAfterFailures(con().failures, status), status == 0 ? 3 : status);
}

TEST_F(FailureTest, FailuresBeyondTheKeptLinesAreCountedInOneLastLine) {
  for (std::uint32_t i = 0; i < kKeptFailureLines + 2; ++i) ReportFailure(con().failures, "F", "e");
  std::string lines = FailureLines(con().failures);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kKeptFailureLines + 1);
  const std::string last = "qln: 2 more failures, see the run log\n";
  ASSERT_GT(lines.size(), last.size());
  EXPECT_EQ(lines.substr(lines.size() - last.size()), last);
}

}  // namespace
}  // namespace qln

namespace qln {
namespace {

/// The whole text of a file of the source tree.
std::string SourceText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fatal error's location names the file that raised it: every file that raises one does so
// with the source number that the list in console/errors.h gives that file, and no number is
// given twice.
TEST(FatalErrorSources, EveryFileRaisesWithItsOwnNumber) {
  const fs::path top = QLN_SOURCE_DIR;
  std::map<std::string, std::string> fileOf;  // SourceId name -> the file it stands for
  std::set<std::string> numbers;
  const std::string list = SourceText(top / "console/errors.h");
  const std::regex entry(R"((kSrc\w+) = (\d+), *///< ([\w/]+\.cc):)");
  for (std::sregex_iterator m(list.begin(), list.end(), entry), end; m != end; ++m) {
    EXPECT_TRUE(numbers.insert((*m)[2]).second) << "number given twice: " << (*m)[2];
    fileOf[(*m)[1]] = (*m)[3];
  }
  ASSERT_GE(fileOf.size(), 10u);

  const std::regex raised(
      R"((?:QLN_FATAL|QLN_FATAL_HERE|QLN_FATAL_IN|RaiseFatal)\([^;]*?\b(kSrc\w+))");
  const std::regex built(R"(FatalError\{[^}]*\b(kSrc\w+))");
  int raising = 0;
  for (const char* folder : {"util", "host", "dosfs", "pc", "terminal", "console", "msgbase",
                             "scan", "notify", "report", "startup"}) {
    for (const auto& e : fs::directory_iterator(top / folder)) {
      if (e.path().extension() != ".cc") continue;
      const std::string file = std::string(folder) + "/" + e.path().filename().string();
      const std::string text = SourceText(e.path());
      bool raises = false;
      for (std::sregex_iterator m(text.begin(), text.end(), raised), end; m != end; ++m) {
        raises = true;
        EXPECT_EQ(fileOf[(*m)[1]], file) << file << " raises with " << (*m)[1];
      }
      raising += raises;
      // Only the exit path's catch of a failure of the platform builds a location by hand.
      for (std::sregex_iterator m(text.begin(), text.end(), built), end; m != end; ++m)
        EXPECT_EQ((*m)[1], "kSrcPlatform") << file;
    }
  }
  EXPECT_EQ(raising, static_cast<int>(fileOf.size()));  // and every listed file raises
}

}  // namespace
}  // namespace qln
