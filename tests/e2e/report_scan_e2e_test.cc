// The netmail scan end to end: attached files, point-net translation, dates, more destinations
// and names than a DOS table held, and the interactive listing with its pause.
#include <sys/stat.h>

#include <map>

#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

// Builds a message whose subject lists the files it carries. Fields not set here keep the defaults
// of Message, which the rows below show as an address in 2:280 and an age of one day; a test
// changes single fields afterwards.
Message Attach(std::uint16_t node, const std::string& subject) {
  Message m;
  m.toNode = node;
  // The local bit 0x0100 plus the file-attach bit 0x0010, logged as "File Local". The attach bit
  // is what makes the subject a list of files instead of plain text.
  m.attributes = 0x0110;
  m.subject = subject;
  return m;
}

// What must stay the same about a file across a run. The access time is left out because merely
// reading a file may change it; ctime is kept because it also moves when a change is hidden by
// setting mtime back.
struct FileState {
  std::int64_t size, mtime, ctime;
  mode_t mode;
  friend bool operator==(const FileState&, const FileState&) = default;
};

FileState StateOf(const std::string& path) {
  // Zeroed first, so a file that has vanished yields mode 0 and compares unequal to the state
  // taken while it existed. lstat describes a link itself, not its target.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  // Seconds and nanoseconds are folded into one count, so two changes within the same second still
  // differ.
  return {st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec, st.st_mode};
}

// A sent attach, another sender, a file named twice, a missing and an empty file, a FIFO, a
// directory and a relative name; the attached files are left exactly as they were.
TEST_F(ReportSystem, AttachedFiles) {
  // The report's rows follow the order of this list, not the order in which the directory hands
  // out the messages.
  Write("c/sys/names.qln",
        "2:280/11.0 Sent attach\r\n2:280/12.0 Other sender\r\n2:280/13.0 Twice\r\n"
        "2:280/14.0 Missing one\r\n2:280/15.0 Empty only\r\n2:280/16.0 Odd names\r\n");
  Write("c/files/sent.zip", std::string(50, 's'));
  Write("c/files/other.zip", std::string(30, 'o'));
  Write("c/files/twice.zip", std::string(100, 't'));
  Write("c/files/here.zip", std::string(40, 'h'));
  Write("c/files/empty.zip", "");
  // Lies in the system's folder itself, because RunQln changes into it and a name without drive or
  // folder is looked up from there.
  Write("REL.ZIP", std::string(5, 'r'));
  // Opening a FIFO for reading blocks while nobody writes to it, so a program that tried to read
  // this one would hang instead of reporting it.
  ASSERT_EQ(::mkfifo((root_ + "/c/files/fifo").c_str(), 0666), 0);

  Message sent = Attach(11, "C:\\FILES\\SENT.ZIP");
  // Adds the sent bit 0x0008. The file is still searched for and logged, but its 50 bytes reach
  // neither a row nor the totals.
  sent.attributes = 0x0118;
  Write("c/net/1.msg", sent.Bytes());
  Message other = Attach(12, "C:\\FILES\\OTHER.ZIP");
  other.from = "Someone Else";
  // Twenty days before the frozen 22 December. This message's file is not searched for, yet its
  // date still sets the age of the row it shares with message 3: 20 days, with 30 bytes from the
  // other message.
  other.date = "02 Dec 26  10:00:00";
  Write("c/net/2.msg", other.Bytes());
  Message own = Attach(12, "C:\\FILES\\OTHER.ZIP");
  own.from = "sysop";
  Write("c/net/3.msg", own.Bytes());
  // Two blanks between the names must not produce an empty name, and the repeated file counts
  // twice: 200 bytes, 2 files.
  Write("c/net/4.msg", Attach(13, "C:\\FILES\\TWICE.ZIP  C:\\FILES\\TWICE.ZIP").Bytes());
  // The closing CR must not become part of the last name, or HERE.ZIP would not be found.
  Write("c/net/5.msg", Attach(14, "C:\\FILES\\GONE.ZIP C:\\FILES\\HERE.ZIP\r").Bytes());
  Write("c/net/6.msg", Attach(15, "C:\\FILES\\EMPTY.ZIP").Bytes());
  Write("c/net/7.msg", Attach(16, "C:\\FILES\\FIFO C:\\FILES REL.ZIP").Bytes());

  // Taken after the last file is written and before the run, so that any difference found later
  // comes from the run.
  std::map<std::string, FileState> before;
  for (const auto& e : fs::directory_iterator(root_ + "/c/files"))
    before[e.path().string()] = StateOf(e.path().string());
  before[root_ + "/REL.ZIP"] = StateOf(root_ + "/REL.ZIP");

  ASSERT_EQ(RunQln(Config{}), 0);

  // 30 + 200 + 40 + 5 = 275 bytes. The rows show five files; the sixth is EMPTY.ZIP, which counts
  // as a file although its destination, with nothing but zero bytes, gets no row.
  const std::string totals =
      " Total                                                               275     6";
  const std::vector<std::string> rows = {
      " Other sender                                         20              30     1",
      " Twice                                                 1             200     2",
      " Missing one                                           1              40     1",
      " Odd names                                             1               5     1"};
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(totals)})));

  // Keyed by the names on disk, as ListingOrder returns them, while the log writes them in
  // capitals. The blocks are put in order only at the comparison, since the directory's order is
  // not known beforehand.
  const std::map<std::string, std::vector<std::string>> blocks = {
      {"1.msg", MessageLog("1.MSG", "Sent File Local", Found("C:\\FILES\\SENT.ZIP", "50"))},
      {"2.msg", MessageLog("2.MSG", "File Local")},
      {"3.msg", MessageLog("3.MSG", "File Local", Found("C:\\FILES\\OTHER.ZIP", "30"))},
      {"4.msg", MessageLog("4.MSG", "File Local",
                           Join({Found("C:\\FILES\\TWICE.ZIP", "100"),
                                 Found("C:\\FILES\\TWICE.ZIP", "100")}))},
      {"5.msg", MessageLog("5.MSG", "File Local",
                           Join({{" \xfe Searching for C:\\FILES\\GONE.ZIP",
                                  " - 5.MSG - Unable to access C:\\FILES\\GONE.ZIP (File not found)"},
                                 Found("C:\\FILES\\HERE.ZIP", "40")}))},
      {"6.msg", MessageLog("6.MSG", "File Local", Found("C:\\FILES\\EMPTY.ZIP", "0"))},
      {"7.msg", MessageLog("7.MSG", "File Local",
                           Join({{" \xfe Searching for C:\\FILES\\FIFO",
                                  " - 7.MSG - Unable to access C:\\FILES\\FIFO (Access denied)",
                                  " \xfe Searching for C:\\FILES",
                                  " - 7.MSG - Unable to access C:\\FILES (Access denied)"},
                                 Found("REL.ZIP", "5")}))},
  };
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf(Join({LogHead(),
                       {" x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found",
                        " x 6 names read from C:\\SYS\\NAMES.QLN", " x Searching for COLORS.QLN",
                        " x COLORS.QLN not found"},
                       InListingOrder(ListingOrder(), blocks)})));

  for (const auto& [path, state] : before) EXPECT_EQ(StateOf(path), state) << path;
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");
}

// Points addressed through the point net, and through the TOPT kludge.
TEST_F(ReportSystem, PointsThroughThePointNet) {
  Write("c/sys/names.qln",
        "2:280/1.12 Point twelve\r\n2:280/1.3 Point three\r\n2:280/1.7 Point seven\r\n");
  Write("c/files/p12.zip", std::string(12, 'x'));
  Write("c/files/p3.zip", std::string(3, 'x'));
  Write("c/files/p7.zip", std::string(7, 'x'));
  Message twelve = Attach(12, "C:\\FILES\\P12.ZIP");
  // Net 999 is the point net, so node 12 there has to come out as point 12 of 2:280/1.
  twelve.toNet = 999;
  Write("c/net/1.msg", twelve.Bytes());
  Message three = Attach(1, "C:\\FILES\\P3.ZIP");
  // The \x01 escape ends at the T, which is no hex digit; a text starting with A to F would be
  // swallowed into the escape and need a split literal.
  three.text = "\x01TOPT 3\rHi\r";
  Write("c/net/2.msg", three.Bytes());
  Message seven = Attach(7, "C:\\FILES\\P7.ZIP");  // the zone of its INTL line is replaced too
  seven.toNet = 999;
  seven.text = "\x01INTL 1:999/7 2:280/1\r";
  Write("c/net/3.msg", seven.Bytes());

  // 66535 keeps its low 16 bits: 999.
  ASSERT_EQ(RunQln(Config{}, "", "66535"), 0);

  const std::vector<std::string> rows = {
      " Point twelve                                          1              12     1",
      " Point three                                           1               3     1",
      " Point seven                                           1               7     1"};
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), rows,
                       AscTail(" Total                                                    "
                               "            22     3")})));
  const std::map<std::string, std::vector<std::string>> blocks = {
      {"1.msg", MessageLog("1.MSG", "File Local", Found("C:\\FILES\\P12.ZIP", "12"))},
      {"2.msg", MessageLog("2.MSG", "File Local", Found("C:\\FILES\\P3.ZIP", "3"))},
      {"3.msg", MessageLog("3.MSG", "File Local", Found("C:\\FILES\\P7.ZIP", "7"))},
  };
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf(Join({LogHead(),
                       {" x POINTNET environment variabele found (999)",
                        " x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found",
                        " x 3 names read from C:\\SYS\\NAMES.QLN", " x Searching for COLORS.QLN",
                        " x COLORS.QLN not found"},
                       InListingOrder(ListingOrder(), blocks)})));
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");

  // Without POINTNET the point-net messages stay with net 999 (unlisted, and not shown here).
  Config hidden;
  // Hides destinations missing from the name list, here 999/12 and 999/7, leaving only the TOPT
  // message's row.
  hidden.showUnlisted = "N";
  ASSERT_EQ(RunQln(hidden), 0);
  // The two totals part ways here: bytes cover just the row shown, 3, while files still count all
  // three messages.
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), {rows[1]},
                       AscTail(" Total                                                    "
                               "             3     3")})));
  // The first run did log a POINTNET line, so its absence also shows that the log was started
  // afresh and not appended to.
  EXPECT_EQ(Read("c/out/hold.rep").find("POINTNET"), std::string::npos);
}

// A date that is no date, a date after today and month names in lower case.
TEST_F(ReportSystem, GarbageAndFutureDates) {
  Write("c/sys/names.qln", "2:280/21.0 Garbage date\r\n2:280/22.0 Future date\r\n");
  Write("c/files/g.zip", std::string(9, 'g'));
  Write("c/files/f.zip", std::string(22, 'f'));
  Message garbage = Attach(21, "C:\\FILES\\G.ZIP");
  garbage.date = "xx Foo 9z  ab:cd:ef";  // day 0 of January 2000: 31 December 1999
  Write("c/net/1.msg", garbage.Bytes());
  Message future = Attach(22, "C:\\FILES\\F.ZIP");
  // Nine days ahead gives an age of -9; the late hour does not make it -10.
  future.date = "31 dec 26  23:59:59";
  Write("c/net/2.msg", future.Bytes());

  ASSERT_EQ(RunQln(Config{}), 0);

  // A four-digit age pushes the sizes one place right.
  const std::string garbageRow =
      " Garbage date                                        9853               9     1";
  const std::string futureRow =
      " Future date                                          -9              22     1";
  const std::string totals =
      " Total                                                                31     2";
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), {garbageRow, futureRow}, AscTail(totals)})));
  // The screen repeats the report's rows, but ends lines with LF, draws its rules in UTF-8 and
  // leaves out the creation date and the closing Bye_now line.
  EXPECT_EQ(Transcript(),
            Lf({" Things waiting to be picked up...", "", kHeading, kScreenRule, garbageRow,
                futureRow, kScreenRule, totals, "", "Quorlen v" QLN_VERSION}));
}

// 400 destinations and 400 name list entries, more than a DOS table held: every named row in the
// list's order, every unlisted destination after them in the order met, all in the totals.
TEST_F(ReportSystem, FourHundredDestinationsAndNamesAreAllReported) {
  Write("c/files/x.zip", std::string(10, 'x'));
  // Empty files come first to settle the directory's order. Writing the messages later refills
  // these same entries, so the expected unlisted rows can be collected in the order the scan will
  // meet them.
  for (int n = 1; n <= 400; ++n) Write("c/net/" + std::to_string(n) + ".msg", "");
  const std::vector<std::string> order = ListingOrder();
  ASSERT_EQ(order.size(), 400u);
  std::vector<std::string> unlisted, adopted;
  for (const std::string& file : order) {
    // Nodes above 32767 are matched like any other.
    const int n = std::stoi(file);
    const auto node = static_cast<std::uint16_t>(40000 + n);
    Write("c/net/" + file, Attach(node, "C:\\FILES\\X.ZIP").Bytes());
    if (n <= 390) continue;
    const std::string label = "2:280/" + std::to_string(node) + ".0";
    // Padding to 52 columns plus the four-wide age ends at column 56, under the heading's
    // "(Days)".
    unlisted.push_back(" " + label + std::string(51 - label.size(), ' ') +
                       "   1              10     1");
    // An adopted entry has two fields of 14 characters, each followed by a blank; with no name
    // known, the address stands in for it. For example, 2:280/40391.0 has 13 characters and gets
    // one blank of padding.
    adopted.push_back(label + std::string(14 - label.size(), ' ') + " " + label +
                      std::string(14 - label.size(), ' ') + " ");
  }
  // Entries 1 to 390 name destinations with a file waiting, 391 to 400 nodes without mail.
  std::string names;
  std::vector<std::string> named;
  for (int k = 1; k <= 400; ++k) {
    const std::string name = "Node " + std::to_string(k);
    // Entry 390 gives node 40390, which has mail; entry 391 gives 41391, which no message
    // addresses, so it must not appear in the report.
    names += "2:280/" + std::to_string((k <= 390 ? 40000 : 41000) + k) + ".0 " + name + "\r\n";
    if (k <= 390)
      named.push_back(" " + name + std::string(51 - name.size(), ' ') +
                      "   1              10     1");
  }
  Write("c/sys/names.qln", names);
  Config config;
  config.keepLog = "N";
  ASSERT_EQ(RunQln(config), 0);

  // 400 messages of 10 bytes each; the shared file counts once per message, and thousands are set
  // off with a dot.
  const std::string totals = " Total" + std::string(61, ' ') + "4.000   400";
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), named, unlisted, AscTail(totals)})));
  EXPECT_EQ(Read("c/vx/adopted.qln"), CrLf(adopted));
}

// The interactive mode: the listing pauses after a screenful; N ends the run after the banner,
// any other key lets it go on to the end and the final key prompt.
TEST_F(ReportSystem, InteractiveListingAnsweredThroughStandardInput) {
  std::string names;
  std::vector<std::string> rows;
  Write("c/files/shared.zip", std::string(100, 's'));
  for (int n = 1; n <= 20; ++n) {
    // Two digits keep the names equally long, so a fixed run of 44 blanks lines up the columns,
    // and the nodes run from 101 to 120.
    std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
    names += "2:280/1" + nn + ".0 Node " + nn + "\r\n";
    Write("c/net/" + std::to_string(n) + ".msg",
          Attach(static_cast<std::uint16_t>(100 + n), "C:\\FILES\\SHARED.ZIP").Bytes());
    rows.push_back(" Node " + nn + std::string(44, ' ') + "   1             100     1");
  }
  Write("c/sys/names.qln", names);
  Config config;
  // An empty base name selects the listing on screen: no report files are written, which the
  // checks on the out folder confirm.
  config.reportBaseName = "";

  ASSERT_EQ(RunQln(config, "n"), 0);
  // 17 rows fit before the pause; the prompt is rubbed out and the banner follows.
  std::vector<std::string> first(rows.begin(), rows.begin() + 17);
  EXPECT_EQ(Transcript(),
            Lf(Join({{" Things waiting to be picked up...", "", kHeading, kScreenRule},
                     first,
                     {"", "Quorlen v" QLN_VERSION}})));
  // Ending at the pause skips more than the remaining rows: there is no closing rule, no totals
  // line and no adopted list.
  EXPECT_FALSE(Exists("c/vx/adopted.qln"));
  EXPECT_TRUE(fs::is_empty(root_ + "/c/out"));

  // Only one key is supplied. The pause takes it, so the final prompt meets the end of the input
  // and must still let the run finish with status 0.
  ASSERT_EQ(RunQln(config, "y"), 0);
  EXPECT_EQ(
      Transcript(),
      Lf(Join({{" Things waiting to be picked up...", "", kHeading, kScreenRule},
               rows,
               {kScreenRule,
                " Total                                                             2.000    20",
                "", "Quorlen v" QLN_VERSION}})));
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");
  EXPECT_TRUE(fs::is_empty(root_ + "/c/out"));
}

}  // namespace
}  // namespace qln::e2e
