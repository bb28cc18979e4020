// Console output, the listing pause and the closing banner.
#include "console/console.h"
#include "console/pager.h"
#include "dosfs/doserror.h"

#include "console/errors.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

using test_support::ExpectFatal;
using test_support::ExpectProgramEnd;
using test_support::RunFixture;
using test_support::TemporaryFiles;
namespace fs = std::filesystem;

using ConsoleTest = RunFixture;

// Checks console output, paging and the closing banner against the screen model and a queue of fed
// keys. ConsoleWrite passes through the terminal interpreter, whose state lasts between writes,
// while ScreenWriteDirect goes around it. After StartPaging, PageLine counts lines and takes a key
// at each pause; N leads on to the banner and the end of the run. With reportToFiles set there are
// no pauses or key prompts, and the banner also goes to the report files and closes them.
TEST_F(ConsoleTest, WriteLineKeepsTheLineEndWithinTheTextLimit) {
  struct Case {
    std::size_t length;
    int col, row;  // where the cursor stands afterwards on the 80-column screen
  };
  // 254 characters leave room for CR only, 255 for no line end at all.
  for (Case c : {Case{0, 1, 2}, Case{79, 1, 2}, Case{253, 1, 5}, Case{254, 1, 4}, Case{255, 16, 4}}) {
    SCOPED_TRACE(c.length);
    InitScreen(con().machine.screen, 25);
    // Text and line end share 255 characters. On 80 columns 253 characters end in row 4 and CR LF
    // moves on to row 5; after 254 the lone CR returns to column 1 of row 4; 255 is 3 * 80 + 15,
    // which leaves the cursor at column 16.
    ConsoleWriteLine(con(), std::string(c.length, 'x'));
    EXPECT_EQ(con().machine.screen.cursorCol, c.col);
    EXPECT_EQ(con().machine.screen.cursorRow, c.row);
  }
}

TEST_F(ConsoleTest, WriteGoesThroughTheInterpreterAndKeepsItsStateBetweenWrites) {
  ConsoleWrite(con(), "");
  EXPECT_EQ(con().machine.screen.cursorCol, 1);
  // The sequence is split after its first parameter: 1 sets the bright bit and 31 picks PC colour
  // 4, together 0x0C. If the state were dropped, "31m" would appear as text.
  ConsoleWrite(con(), "\x1b[1;");
  ConsoleWrite(con(), "31mRed");
  EXPECT_EQ(Row(1), "Red");
  EXPECT_EQ(CellAt(con().machine.screen, 1, 1).attr, 0x0C);
}

TEST_F(ConsoleTest, DirectWritesBypassTheInterpreter) {
  ConsoleWrite(con(), "\x1b[");  // an unfinished sequence in the interpreter
  ScreenWriteDirect(con(), "\x1b[2JMsg");
  EXPECT_EQ(Row(1), "\x1b[2JMsg");
  ScreenNewLine(con());
  EXPECT_EQ(con().machine.screen.cursorCol, 1);
  EXPECT_EQ(con().machine.screen.cursorRow, 2);
}

/// Whether two screens hold the same: cells, cursor, attribute, window and the rows scrolled off.
void ExpectSameScreen(const Screen& a, const Screen& b) {
  for (int row = 1; row <= a.rows; ++row)
    for (int col = 1; col <= a.columns; ++col) {
      const Cell& x = CellAt(a, col, row);
      const Cell& y = CellAt(b, col, row);
      ASSERT_TRUE(x.ch == y.ch && x.attr == y.attr) << "column " << col << ", row " << row;
    }
  EXPECT_EQ(a.cursorCol, b.cursorCol);
  EXPECT_EQ(a.cursorRow, b.cursorRow);
  EXPECT_EQ(a.attr, b.attr);
  ASSERT_EQ(a.scrolledOff.size(), b.scrolledOff.size());
  for (std::size_t r = 0; r < a.scrolledOff.size(); ++r)
    for (std::size_t c = 0; c < a.scrolledOff[r].size(); ++c)
      ASSERT_TRUE(a.scrolledOff[r][c].ch == b.scrolledOff[r][c].ch &&
                  a.scrolledOff[r][c].attr == b.scrolledOff[r][c].attr)
          << "scrolled-off row " << r << ", column " << c;
}

TEST(ConsoleStatus, StatusLinesThatWaitLeaveTheScreenAsWritingEachAtOnceDoes) {
  // Each step is a status line (placed by kPlace or kElsewhere) or other output. The same script
  // goes once through plain writes and once through status writes; the screens must agree.
  const std::string kPlace = "\x1b[1;33m\x1b[1;1H", kElsewhere = "\x1b[1;31m\x1b[3;5H";
  struct Step {
    const std::string* control;  // null: other output
    std::string text;
  };
  auto status = [&](std::string text, const std::string* control = nullptr) {
    return Step{control != nullptr ? control : &kPlace, std::move(text)};
  };
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\r\n";  // scrolls
  const std::vector<std::vector<Step>> scripts = {
      {status("Reading C:\\NETMAIL\\1.MSG" + std::string(54, ' ')),
       status("Reading C:\\NETMAIL\\2.MSG" + std::string(54, ' '))},
      // Longer, then shorter: the shorter does not cover the longer.
      {status("Reading a long path name"), status("Reading short"), status("Reading")},
      {status(std::string(79, 'x')), status(std::string(80, 'y')), status(std::string(85, 'z'))},
      // Bytes the interpreter acts on, and 127.
      {status("Ring\x07 the bell"), status("Esc\x1b[2J here"), status("Del\x7f"), status("ok")},
      {status("first"), Step{nullptr, lines}, status("second"), status("third")},
      {status("at the top"), status("elsewhere", &kElsewhere), status("top again")},
      // Unfinished sequences (a control sequence, a colour that waits for its attribute byte):
      // the interpreter is not at rest.
      {Step{nullptr, "\x1b[7m"}, status("reversed"), Step{nullptr, "\x1b["},
       status("in a sequence"), status("after it"), Step{nullptr, "\x16\x01"}, status("in another"),
       status("and again"), Step{nullptr, "0mDone"}, status("plain")},
  };
  for (std::size_t n = 0; n < scripts.size(); ++n) {
    SCOPED_TRACE("script " + std::to_string(n));
    Console direct, waiting;
    InitScreen(direct.machine.screen, 25);
    InitScreen(waiting.machine.screen, 25);
    int waited = 0;
    for (const Step& step : scripts[n]) {
      if (step.control == nullptr) {
        ConsoleWrite(direct, step.text);
        ConsoleWrite(waiting, step.text);
        continue;
      }
      ConsoleWrite(direct, *step.control + step.text);
      ConsoleWriteStatus(waiting, *step.control, step.text);
      if (waiting.status.pending) ++waited;
    }
    SettleStatus(waiting);
    EXPECT_FALSE(waiting.status.pending);
    ExpectSameScreen(direct.machine.screen, waiting.machine.screen);
    EXPECT_EQ(direct.terminal.state, waiting.terminal.state);
    if (n == 0) {
      EXPECT_EQ(waited, 2) << "plain status lines of one width wait";
    }
  }
}

/// Calls PageLine count times; the number of pauses (keys taken) on the way.
int PausesIn(Run& run, int count) {
  int pauses = 0;
  for (int i = 0; i < count; ++i) {
    // A pause is recognised by the queue getting shorter, so enough keys must be fed beforehand,
    // and in an attended run none of them may be n or N, which ends the run.
    std::size_t before = run.console.machine.keys.fed.size();
    PageLine(run.console);
    if (run.console.machine.keys.fed.size() != before) ++pauses;
  }
  return pauses;
}

TEST_F(ConsoleTest, ThePauseComesAfterEachScreenful) {
  struct Case {
    int rows, first, every;
  };
  // The first pause comes two lines sooner than later ones, after rows - 3 lines against rows - 1:
  // 22 and then 24 on 25 rows.
  for (Case c : {Case{25, 22, 24}, Case{50, 47, 49}}) {
    SCOPED_TRACE(c.rows);
    InitScreen(con().machine.screen, c.rows);
    con().machine.keys.fed = std::string(10, 'y');
    StartPaging(con());
    EXPECT_EQ(PausesIn(run(), c.first - 1), 0);
    EXPECT_EQ(PausesIn(run(), 1), 1);
    EXPECT_EQ(PausesIn(run(), c.every - 1), 0);
    EXPECT_EQ(PausesIn(run(), 1), 1);
  }
}

TEST_F(ConsoleTest, EveryKeyButNContinuesTheListing) {
  for (char key : {'y', 'Y', '\r', ' ', '\x03', 'q'}) {
    SCOPED_TRACE(int(key));
    InitScreen(con().machine.screen, 25);
    con().machine.keys.fed = std::string(1, key);
    StartPaging(con());
    EXPECT_EQ(PausesIn(run(), 22), 1);
    // The prompt is rubbed out again, and the colour it set stays.
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(con().machine.screen.cursorCol, 1);
    EXPECT_EQ(con().machine.screen.attr, 0x0D);
  }
}

TEST_F(ConsoleTest, NAtThePauseEndsTheRunAfterTheBanner) {
  for (char key : {'N', 'n'}) {
    SCOPED_TRACE(key);
    InitScreen(con().machine.screen, 25);
    con().machine.keys.fed = std::string(1, key) + "k";
    StartPaging(con());
    // These 21 calls stop just short of the first pause on 25 rows, so the call inside
    // ExpectProgramEnd is the one that takes the N.
    for (int i = 0; i < 21; ++i) PageLine(con());
    ExpectProgramEnd([&] { PageLine(con()); }, 0);
    EXPECT_EQ(con().machine.keys.fed, "");  // the banner waited for its key
    EXPECT_EQ(Row(2), "Quorlen v" QLN_VERSION);
    EXPECT_EQ(Row(4), "");  // "[Press A Key]" rubbed out
  }
}

TEST_F(ConsoleTest, UnattendedRunsNeverPause) {
  con().reportToFiles = true;
  StartPaging(con());
  // An n taken from the queue would end the run, so a stray pause could not go unnoticed.
  con().machine.keys.fed = "nnn";
  EXPECT_EQ(PausesIn(run(), 100), 0);
  EXPECT_EQ(con().pager.pageCounter, 2);
}

TEST_F(ConsoleTest, BannerEndsTheReportFiles) {
  struct Case {
    const char* closing;
    const char* asc;
    const char* ans;
  };
  for (Case c :
       {Case{"Bye_now", "\r\nQuorlen v" QLN_VERSION "\r\n\r\nBye_now\x01\r\n",
             "\r\n\x1b[1;33mQuorlen v" QLN_VERSION "\r\n\r\n\x1b[1;35mBye_now\x01\x1b[0m\r\n"},
        Case{"", "\r\nQuorlen v" QLN_VERSION "\r\n\r\n\x01\r\n",
             "\r\n\x1b[1;33mQuorlen v" QLN_VERSION "\r\n\r\n\x1b[1;35m\x01\x1b[0m\r\n"}}) {
    SCOPED_TRACE(c.closing);
    con().reportToFiles = true;
    con().reports.closingText = c.closing;
    ASSERT_EQ(CreateReportFile(con().machine.fs, con().reports.asc, (dir_ / "R.ASC").string()), 0);
    ASSERT_EQ(CreateReportFile(con().machine.fs, con().reports.ans, (dir_ / "R.ANS").string()), 0);
    con().machine.keys.fed = "k";
    // Both files get the same text, with colour sequences only in the .ANS one, and \x01 follows
    // the closing text even when that is empty. The banner has to close them too, as a report
    // replaces the old one only at its close.
    ClosingBanner(con());
    EXPECT_FALSE(con().reports.asc.open);
    EXPECT_FALSE(con().reports.ans.open);
    EXPECT_EQ(Read("r.asc"), c.asc);
    EXPECT_EQ(Read("r.ans"), c.ans);
    EXPECT_EQ(con().machine.keys.fed, "k");  // no key prompt
  }
}

TEST_F(ConsoleTest, BannerCopesWithReportFilesThatCouldNotBeCreated) {
  con().reportToFiles = true;
  EXPECT_NE(
      CreateReportFile(con().machine.fs, con().reports.asc, (dir_ / "missing" / "R.ASC").string()),
      0);
  // Neither report is open here: one could not be created and the other was never asked for. The
  // banner and the blank line after it must skip both and still reach the screen.
  ClosingBanner(con());
  WriteBlankLine(con());
  EXPECT_FALSE(Exists("missing"));
  EXPECT_EQ(Row(2), "Quorlen v" QLN_VERSION);
}

TEST_F(ConsoleTest, InteractiveBannerWaitsForAKeyAndWritesNoFile) {
  ASSERT_EQ(CreateReportFile(con().machine.fs, con().reports.asc, (dir_ / "R.ASC").string()), 0);
  con().machine.keys.fed = "xy";
  ClosingBanner(con());
  EXPECT_EQ(con().machine.keys.fed, "y");
  EXPECT_TRUE(con().reports.asc.open);
  EXPECT_EQ(Read("r.asc"), "");
  EXPECT_EQ(ScreenText(), "\nQuorlen v" QLN_VERSION);
  EXPECT_EQ(con().machine.screen.cursorRow, 4);
  EXPECT_EQ(con().machine.screen.cursorCol, 1);
}

// A report file is written beside the old one: a write that fails (here at the close, where the
// last lines go out) is a fatal error, and the old report stays whole.
TEST_F(ConsoleTest, AFailedReportWriteIsFatalAndTheOldReportStays) {
  Put("r.ans", "old report");
  ASSERT_EQ(CreateReportFile(con().machine.fs, con().reports.ans, (dir_ / "R.ANS").string()), 0);
  ReportWriteLine(con().reports.ans, "line");
  // The pattern matches the temporary file beside R.ANS, not the old report. After the failure the
  // report must count as closed and the temporary file must be gone.
  InjectFault(DosCall::kWrite, "/.qln-r.ans-", 0, kDiskWrite);  // a full disk
  ExpectFatal([&] { CloseReportFile(con().machine.fs, con().reports.ans); }, kDiskWrite,
              kSrcReportFiles);
  EXPECT_FALSE(con().reports.ans.open);
  EXPECT_EQ(Read("r.ans"), "old report");
  EXPECT_TRUE(TemporaryFiles(dir_).empty());
}

}  // namespace
}  // namespace qln
