// The configuration file: its 19 lines by their kinds, and where it is found.
#include <functional>

#include "console/errors.h"
#include "dosfs/dosfile.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

using test_support::ExpectFatal;
using test_support::RunFixture;
namespace fs = std::filesystem;

/// A complete configuration, one value per line.
std::vector<std::string> BaseLines() {
  // The \x01 is split from "FLAGS DIR" because a hex escape takes every hex digit after it, so
  // "\x01F" would become the single character 0x1F. Entry 18 has a leading $, which makes it
  // hexadecimal.
  return {"C:\\NET",    "C:\\REP\\HOLD", "Hold_report", "Y",      "Closing",  "2:280/1.0",
          ",",          "Sysop",         "Y",           "N",      "100",      "5000",
          "7",          "Hold Report",   "Sysop",       "Subject", "C:\\T.TPL", "$181",
          "\x01" "FLAGS DIR"};
}

// The last line gets its CR LF too, so a caller can append raw text to the result and have it
// start a new line.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

/// The Outbound lines read, each "dir" or "dir zone", joined by "|".
std::string Outbounds(const Settings& s) {
  std::string out;
  for (const OutboundSetting& o : s.scan.outbounds) {
    if (!out.empty()) out += "|";
    out += o.dir.str();
    // Zone 0 stands for a line that gave no zone and is left out, so "C:\\OUT" and "C:\\O 65535"
    // each print as they were written.
    if (o.zone != 0) out += " " + std::to_string(o.zone);
  }
  return out;
}

// Tests that write a configuration to disk and read it back through ReadConfiguration.
class ConfigTest : public RunFixture {
 protected:
  // Returns a reference to the run's own settings, not a copy. A later Load, or an assignment to
  // run().settings, changes what an earlier result shows, so finish checking one result before
  // starting the next.
  Settings& Load(const std::string& file) {
    ReadConfiguration(run(), Put("QLN.CFG", file));
    return run().settings;
  }
};

// Two values differ from their text in the file: the attach sender is stored in upper case, and
// "$181" is read as hexadecimal 0x181.
TEST_F(ConfigTest, EveryLineIsReadByItsKind) {
  const Settings& s = Load(Join(BaseLines()));
  EXPECT_EQ(s.scan.netmailDir, "C:\\NET");
  EXPECT_EQ(s.reportBaseName, "C:\\REP\\HOLD");
  EXPECT_EQ(s.reportTitle, "Hold_report");
  EXPECT_EQ(s.keepLog, 'Y');
  EXPECT_EQ(s.closingText, "Closing");
  EXPECT_EQ(s.ownAddress, "2:280/1.0");
  EXPECT_EQ(s.notify.thousandsSeparator, ",");
  EXPECT_EQ(s.scan.attachSender, "SYSOP");
  EXPECT_TRUE(s.showReportDate);
  EXPECT_FALSE(s.showUnlisted);
  EXPECT_EQ(s.notify.notifyFirstNumber, 100);
  EXPECT_EQ(s.notify.notifyMinBytes, 5000);
  EXPECT_EQ(s.notify.notifyMinDays, 7);
  EXPECT_EQ(s.notify.notifyFrom, "Hold Report");
  EXPECT_EQ(s.notify.notifyTo, "Sysop");
  EXPECT_EQ(s.notify.notifySubject, "Subject");
  EXPECT_EQ(s.notify.notifyTemplate, "C:\\T.TPL");
  EXPECT_EQ(s.notify.notifyAttributes, 0x181);
  EXPECT_EQ(s.notify.notifyFlags, "\x01" "FLAGS DIR");
}

// Each case replaces one line of the base file and checks the setting read from it. Together they
// fix the limits: Y or y alone turns a switch on, text is cut at its field's length, an empty or
// blank number is 0, a space ends a number, and attributes keep their low 16 bits, so 65537 gives
// 1 and -1 gives 0xFFFF.
TEST_F(ConfigTest, LineValues) {
  struct Case {
    // Counted from 1, as in the file, hence the c.line - 1 when the line is replaced.
    int line;
    std::string text;
    std::function<bool(const Settings&)> holds;
  };
  const std::string long8 = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop";
  const Case cases[] = {
      {1, " C:\\Net\\  ", [](const Settings& s) { return s.scan.netmailDir == " C:\\Net\\  "; }},
      {4, "yes", [](const Settings& s) { return s.keepLog == 'y'; }},
      {4, "", [](const Settings& s) { return s.keepLog == 0; }},
      {7, ". and more", [](const Settings& s) { return s.notify.thousandsSeparator == "."; }},
      {7, "", [](const Settings& s) { return s.notify.thousandsSeparator.empty(); }},
      {8, "all", [](const Settings& s) { return s.scan.attachSender == "ALL"; }},
      {8, long8,
       [](const Settings& s) {
         return s.scan.attachSender == "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI";
       }},
      {9, "yes", [](const Settings& s) { return s.showReportDate; }},
      {10, "y", [](const Settings& s) { return s.showUnlisted; }},
      {9, "N", [](const Settings& s) { return !s.showReportDate; }},
      {9, "1", [](const Settings& s) { return !s.showReportDate; }},
      {9, " Y", [](const Settings& s) { return !s.showReportDate; }},
      {9, "", [](const Settings& s) { return !s.showReportDate; }},
      {11, "$1F", [](const Settings& s) { return s.notify.notifyFirstNumber == 31; }},
      {11, " 12 more words", [](const Settings& s) { return s.notify.notifyFirstNumber == 12; }},
      {12, "-5", [](const Settings& s) { return s.notify.notifyMinBytes == -5; }},
      {12, "2147483647", [](const Settings& s) { return s.notify.notifyMinBytes == 2147483647; }},
      {13, "", [](const Settings& s) { return s.notify.notifyMinDays == 0; }},
      {13, "   ", [](const Settings& s) { return s.notify.notifyMinDays == 0; }},
      {16, std::string(80, 's'),
       [](const Settings& s) { return s.notify.notifySubject.size() == 70; }},
      {17, std::string(90, 't'),
       [](const Settings& s) { return s.notify.notifyTemplate.size() == 79; }},
      {18, "65537", [](const Settings& s) { return s.notify.notifyAttributes == 1; }},
      {18, "-1", [](const Settings& s) { return s.notify.notifyAttributes == 0xFFFF; }},
      {19, "", [](const Settings& s) { return s.notify.notifyFlags.empty(); }},
      {14, std::string(40, 'f'),
       [](const Settings& s) { return s.notify.notifyFrom.size() == 35; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": \"" + c.text + "\"");
    std::vector<std::string> lines = BaseLines();
    lines[c.line - 1] = c.text;
    // Start from fresh settings, or a value left by the previous case could satisfy this one.
    run().settings = Settings{};
    EXPECT_TRUE(c.holds(Load(Join(lines))));
    // The lines after it are still read in their places.
    if (c.line < 19) {
      EXPECT_EQ(run().settings.notify.notifyFlags, "\x01" "FLAGS DIR");
    }
  }
}

// Lines after line 19: a keyword in any case, blanks, the value; anything else is ignored.
TEST_F(ConfigTest, KeywordLinesAfterLine19) {
  // The expected text is in the form Outbounds gives; an empty string means that no outbound
  // remains.
  struct Case {
    std::vector<std::string> after;
    std::string outbound;
  };
  // The path has 263 characters. "Outbound " takes 9 of the 255 that are read from a line, which
  // leaves the first 246 characters of the path.
  const std::string longPath = "C:\\" + std::string(260, 'o');
  const Case cases[] = {
      {{"Outbound C:\\FIDO\\OUTB"}, "C:\\FIDO\\OUTB"},
      {{"oUtBoUnD   /var/spool/ftn/outb  "}, "/var/spool/ftn/outb  "},
      {{"  OUTBOUND\t\tC:\\OUT"}, "C:\\OUT"},
      {{"; Outbound C:\\OUT", "Outboundx C:\\OUT", "Out bound", "Outbound:C:\\OUT", ""}, ""},
      // Each Outbound line is one more outbound; one without a directory drops those before it.
      {{"Outbound C:\\FIRST", "anything else", "Outbound C:\\LAST"}, "C:\\FIRST|C:\\LAST"},
      {{"Outbound C:\\OUT", "Outbound"}, ""},
      {{"Outbound C:\\OUT", "Outbound", "Outbound C:\\NEW"}, "C:\\NEW"},
      // A last word of digits after a blank is the zone of the files without one in their names.
      {{"Outbound /var/spool/ftn/othernet 1"}, "/var/spool/ftn/othernet 1"},
      {{"Outbound /var/spool/ftn/outb\t 2 ", "Outbound C:\\O 65535"},
       "/var/spool/ftn/outb 2|C:\\O 65535"},
      {{"Outbound C:\\MY MAIL", "Outbound C:\\OUT.001"}, "C:\\MY MAIL|C:\\OUT.001"},
      // A line is read up to its 255th character, keyword and blank included.
      {{"Outbound " + longPath}, longPath.substr(0, 255 - 9)},
  };
  for (const Case& c : cases) {
    // The trace takes the first added line, so a case needs at least one.
    SCOPED_TRACE(c.after.front());
    std::vector<std::string> lines = BaseLines();
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    run().settings = Settings{};
    const Settings& s = Load(Join(lines));
    EXPECT_EQ(Outbounds(s), c.outbound);
    EXPECT_EQ(s.notify.notifyFlags, "\x01" "FLAGS DIR");
  }
}

// File boxes: each FileBoxes line one more directory of boxes, each FileBox line one address's
// box; a malformed address or zone is error 106 on its line.
TEST_F(ConfigTest, FileBoxLinesAndMalformedAddressesAndZones) {
  // A keyword without a value drops the entries of its own kind before it: the bare FileBox
  // discards the 9:9/9 box, and the bare FileBoxes discards the first directory. One directory and
  // three boxes are left.
  std::vector<std::string> lines = BaseLines();
  for (const char* l : {"FileBox 9:9/9 C:\\GONE", "FileBox", "FileBoxes /var/spool/ftn/boxes",
                        "filebox 2:280/10 /srv/box 10", "FILEBOX\t1:1/1.5@othernet\tC:\\BOX",
                        "FileBoxes", "FileBoxes C:\\B", "FileBox 2:280/11.0 C:\\X"})
    lines.push_back(l);
  const Settings& s = Load(Join(lines));
  ASSERT_EQ(s.scan.fileBoxDirs.size(), 1u);
  EXPECT_EQ(s.scan.fileBoxDirs[0], "C:\\B");
  ASSERT_EQ(s.scan.fileBoxes.size(), 3u);
  // The address fields are zone, net, node and point, so 2:280/10 has point 0. A box's directory
  // runs to the end of the line, so the trailing " 10" belongs to the name and is not a zone as it
  // would be on an Outbound line.
  EXPECT_EQ(s.scan.fileBoxes[0].address, (NodeAddress{2, 280, 10, 0}));
  EXPECT_EQ(s.scan.fileBoxes[0].dir, "/srv/box 10");
  // The "@othernet" after the point is accepted but does not show in the address.
  EXPECT_EQ(s.scan.fileBoxes[1].address, (NodeAddress{1, 1, 1, 5}));
  EXPECT_EQ(s.scan.fileBoxes[1].dir, "C:\\BOX");
  EXPECT_EQ(s.scan.fileBoxes[2].address, (NodeAddress{2, 280, 11, 0}));

  // These lack a directory, an address or a node, have an empty or a second point, a net above
  // 65535, or swapped separators. An Outbound zone must lie between 1 and 65535: a written 0 is
  // refused, although 0 is the value stored when no zone is given.
  for (const char* bad :
       {"FileBox 2:280/10", "FileBox C:\\BOX", "FileBox 2:280 C:\\B", "FileBox 2:280/10. C:\\B",
        "FileBox 2:280/10.1.2 C:\\B", "FileBox 2:65536/1 C:\\B", "FileBox 2/280:1 C:\\B",
        "Outbound C:\\OUT 0", "Outbound C:\\OUT 65536"}) {
    SCOPED_TRACE(bad);
    lines = BaseLines();
    lines.push_back(bad);
    run().settings = Settings{};
    std::optional<FatalError> f = test_support::CaughtFatal([&] { Load(Join(lines)); });
    ASSERT_TRUE(f.has_value()) << "no fatal error";
    EXPECT_EQ(f->number, 106);
    EXPECT_TRUE(f->subject.view().ends_with(", line 20")) << f->subject.view();
  }
}

// BusyStale: hours, 24 when absent, 0 never by age; a negative or malformed number is error 106.
TEST_F(ConfigTest, BusyStaleHours) {
  // The last case shows that a bare BusyStale sets 0; it does not bring back the default of 24.
  const std::pair<std::vector<std::string>, std::int32_t> cases[] = {
      {{}, 24}, {{"BusyStale 12"}, 12}, {{"busystale\t0"}, 0}, {{"BusyStale 6", "BusyStale"}, 0}};
  for (const auto& [after, hours] : cases) {
    std::vector<std::string> lines = BaseLines();
    lines.insert(lines.end(), after.begin(), after.end());
    run().settings = Settings{};
    EXPECT_EQ(Load(Join(lines)).scan.busyStaleHours, hours);
  }
  for (const char* bad : {"BusyStale -1", "BusyStale 1day"}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> lines = BaseLines();
    lines.push_back(bad);
    run().settings = Settings{};
    std::optional<FatalError> f = test_support::CaughtFatal([&] { Load(Join(lines)); });
    ASSERT_TRUE(f.has_value()) << "no fatal error";
    EXPECT_EQ(f->number, 106);
  }
}

// Position decides before keywords do: the first 19 lines are taken as plain values even when they
// look like keyword lines.
TEST_F(ConfigTest, AKeywordWithinTheFirst19LinesIsThatLinesValue) {
  std::vector<std::string> lines = BaseLines();
  lines[18] = "Outbound C:\\OUT";
  const Settings& s = Load(Join(lines) + "Outbound C:\\REAL\r\n");
  EXPECT_EQ(s.notify.notifyFlags, "Outbound C:\\OUT");
  EXPECT_EQ(Outbounds(s), "C:\\REAL");
  run().settings = Settings{};
  EXPECT_TRUE(Load("C:\\NET\r\nOutbound C:\\OUT\r\n").scan.outbounds.empty());
}

TEST_F(ConfigTest, ANumberLineThatIsNoNumberIsFatal106) {
  // A tab does not end a number as a space does, and 2147483648 is one more than the largest value
  // accepted.
  for (const char* bad : {"12abc", "$", "$1G", "1,000", "2147483648", "--1", "12\tdays"}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> lines = BaseLines();
    lines[12] = bad;
    ExpectFatal([&] { Load(Join(lines)); }, 106, kSrcConfig);
  }
}

// A NUL in a value that names a file or directory would cut the name the host opens (all three
// report files landed in one file): such a line is error 106 and names its line. A NUL in
// other text is kept as it was.
TEST_F(ConfigTest, ANulInAPathIsFatal106) {
  // Built by count, since a string made from the literal "\0" would stop at the NUL and be empty.
  const std::string nul(1, '\0');
  struct Case {
    std::size_t line;  // 0-based, 19 for a keyword line after the positional ones
    std::string value;
  } cases[] = {{0, "C:\\NET" + nul + "X"},
               {1, "C:\\REP\\HOLD" + nul + ".ASC"},
               {16, nul + "C:\\T.TPL"},
               {19, "Outbound C:\\OUT" + nul + "B"},
               {19, "JsonFile C:\\QLN" + nul + ".JSON"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines = BaseLines();
    if (c.line < lines.size()) lines[c.line] = c.value;
    else lines.push_back(c.value);
    run().settings = Settings{};
    std::optional<FatalError> f = test_support::CaughtFatal([&] { Load(Join(lines)); });
    ASSERT_TRUE(f.has_value()) << "no fatal error";
    EXPECT_EQ(f->number, 106);
    const std::string where = ", line " + std::to_string(c.line + 1);
    EXPECT_TRUE(f->subject.view().ends_with(where)) << f->subject.view();
  }
  std::vector<std::string> lines = BaseLines();
  lines[2] = "Hold" + nul + "report";  // the title names nothing
  run().settings = Settings{};
  // Both sides carry their length, so the comparison goes on past the NUL.
  EXPECT_EQ(Load(Join(lines)).reportTitle.view(), "Hold" + nul + "report");
}

// The settings are first given values a short file must not leave behind, which shows that reading
// clears the fields of absent lines. The third line has no CR LF and is still read.
TEST_F(ConfigTest, AShortFileLeavesTheRestEmptyNoAndZero) {
  run().settings.keepLog = 'Y';
  run().settings.notify.thousandsSeparator = ".";
  run().settings.notify.notifyMinDays = 9;
  const Settings& s = Load("C:\\NET\r\nC:\\HOLD\r\nTitle");
  EXPECT_EQ(s.reportTitle, "Title");
  EXPECT_EQ(s.keepLog, 0);
  EXPECT_TRUE(s.notify.thousandsSeparator.empty());
  EXPECT_FALSE(s.showUnlisted);
  EXPECT_EQ(s.notify.notifyMinDays, 0);
  EXPECT_TRUE(s.notify.notifyFlags.empty());
}

TEST_F(ConfigTest, AFileThatCannotBeOpenedIsFatalWithItsError) {
  // The directory "none" is missing too, so the error is path not found.
  ExpectFatal([&] { ReadConfiguration(run(), (dir_ / "none" / "QLN.CFG").string()); },
              kPathNotFound);
}

using SearchTest = RunFixture;

// PATH is the fallback, and QLN takes over once it has a value.
TEST_F(SearchTest, AnEmptyQlnCountsAsUnset) {
  EXPECT_EQ(SearchVariable(run().console.machine.environment), "PATH");
  SetEnv("QLN", "C:\\");
  EXPECT_EQ(SearchVariable(run().console.machine.environment), "QLN");
}

// A missing directory in the list is passed over, and the first match ends the search, so C:\\B is
// not the answer. A trailing backslash is not doubled. A file in the current directory is returned
// as the bare name, and an empty result means nothing was found.
TEST_F(SearchTest, TheCurrentDirectoryComesFirstThenTheListInOrder) {
  Put("a/QLN.CFG", "");
  Put("b/QLN.CFG", "");
  Put("here/QLN.CFG", "");
  fs::create_directories(dir_ / "empty");
  SetEnv("QLN", "C:\\MISSING;C:\\A\\;C:\\B");
  run().settings.searchVariable = "QLN";
  // The empty directory keeps the current-directory step from matching, so this search has to use
  // the list.
  fs::current_path(dir_ / "empty");
  EXPECT_EQ(FindConfiguration(run(), "QLN.CFG"), "C:\\A\\QLN.CFG");
  fs::current_path(dir_ / "here");
  EXPECT_EQ(FindConfiguration(run(), "QLN.CFG"), "QLN.CFG");
  EXPECT_EQ(FindConfiguration(run(), "OTHER.CFG"), "");
}

TEST_F(SearchTest, ABareDriveIsJoinedWithoutABackslash) {
  Put("QLN2.CFG", "");
  // Q: is mapped to the scratch directory, where the file lies, so the joined name Q:QLN2.CFG
  // leads to it.
  SetDrive('Q', dir_.string());
  SetEnv("PATH", "/nowhere");
  SetEnv("QLN", "C:\\NONE;Q:");
  run().settings.searchVariable = "QLN";
  EXPECT_EQ(FindConfiguration(run(), "QLN2.CFG"), "Q:QLN2.CFG");
}

// A path deeper than 79 characters is kept whole: a cut path would name a file that is not there.
TEST_F(SearchTest, AnAbsoluteNameIsFoundDirectlyAndADeepPathKeptWhole) {
  // 3 + 40 + 1 + 40 makes 84 characters before the file name is added, already beyond 79.
  std::string deep = "C:\\" + std::string(40, 'D') + "\\" + std::string(40, 'E');
  Put(std::string(40, 'D') + "/" + std::string(40, 'E') + "/QLN.CFG", "");
  Put("x/QLN.CFG", "");
  run().settings.searchVariable = "PATH";
  SetEnv("PATH", (dir_ / "x").string());
  // PATH also leads to this file, but the name comes back exactly as given, not as a PATH entry
  // joined with it.
  EXPECT_EQ(FindConfiguration(run(), "C:\\X\\QLN.CFG"), "C:\\X\\QLN.CFG");
  Text found = FindConfiguration(run(), deep + "\\QLN.CFG");
  EXPECT_EQ(found.str(), deep + "\\QLN.CFG");
  // Opening the way back through the file layer shows that the returned path still names the file.
  EXPECT_TRUE(DosIsFile(run().console.machine.fs, found));
}

}  // namespace
}  // namespace qln
