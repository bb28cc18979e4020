// qln --check in-process: a sound system is clean, each mistake a sysop makes gives its warning
// and status 3, a configuration that cannot be read status 1; nothing is written or locked.
#include "startup/check.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "console/console.h"
#include "report/run_state.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "tests/e2e/report_fixture.h"
#include "tests/support/config_file.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stored_message.h"
#include "util/numbers.h"

namespace qln {
namespace {

using test_support::ConfigFile;
using test_support::RunFixture;
using test_support::StoredMessage;
namespace fs = std::filesystem;

/// Every entry below the directory, with its size, to show that a check left all as it was.
std::vector<std::string> Tree(const fs::path& root) {
  // Each entry becomes one line: a regular file as its path and size in bytes, anything else as
  // its path and " dir". Contents and times are not part of it.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(e.path().string() + (e.is_regular_file() ? " " + std::to_string(e.file_size())
                                                           : std::string(" dir")));
  // A directory iterator gives entries in no defined order, so two listings of an unchanged tree
  // compare equal only once sorted.
  std::sort(out.begin(), out.end());
  return out;
}

// Drive C: is the scratch directory: the netmail in C:\NET, the report in C:\OUT, the name list
// and the template in C:\SYS, ERROR.DAT along PATH.
class CheckTest : public RunFixture {
 protected:
  // Builds a system that the check finds no warning in, so that a case which spoils one thing sees
  // the warning for that thing. The table tests below call this again for each case, so whatever a
  // case may overwrite has to be written here.
  void SetUp() override {
    RunFixture::SetUp();
    for (const char* d : {"net", "out", "vx", "sys"}) fs::create_directories(dir_ / d);
    Put("bin/ERROR.DAT", e2e::ErrorDat());
    // PATH is searched as host directories and so gets a host path, while QLN holds a DOS path
    // that goes through drive C:.
    SetEnv("PATH", (dir_ / "bin").string());
    SetEnv("QLN", "C:\\SYS");
    // One comment and one entry: the sound listing therefore reports "1 entry".
    Put("sys/NAMES.QLN", "; the downlinks\r\n2:280/5.0 Joe /WRITEMSG\r\n");
    Put("sys/T.TPL", "@NODE\r\n");
    StoredMessage attach;
    attach.subject = "C:\\FILES\\A.ZIP";
    // $0110 is Local ($0100) plus File Attach ($0010). The message has to be an attach because the
    // SenderOfNoAttach case expects its sender to be listed among those of the attaches.
    attach.attributes = 0x0110;
    Put("net/2.msg", attach.Bytes());
    // Starting at 2 avoids the warning that a first message number of 1 gives.
    config_.notifyFirstNumber = "2";
    config_.notifyTemplate = "C:\\SYS\\T.TPL";
    // $0181 is $0100 + $0080 + $0001, or 256 + 128 + 1 = 385, which the listing shows as Local,
    // Kill/Sent and Pvt. Local must be in it once an Outbound line is present, or the check warns.
    config_.notifyAttributes = "$0181";
  }

  // Stores the text as QLN.CFG in the scratch directory and checks it under that relative name,
  // which is why the working directory of the whole process is moved there first. Returns the exit
  // status; the listing and the warnings go to out_, errors that stop the reading to the console's
  // failures.
  int Check(const std::string& file) {
    Put("QLN.CFG", file);
    fs::current_path(dir_);
    return CheckConfiguration(run(), "QLN.CFG", out_);
  }

  // The sound configuration. The table tests spoil a copy of it, so that a change made for one
  // case does not reach the next.
  ConfigFile config_;
  std::string out_;
};

TEST_F(CheckTest, ASoundSystemIsCleanAndNothingIsWritten) {
  config_.keywordLines = {"; a comment", "Outbound C:\\OUTB", "NotifyEvery 1", "DataDir C:\\VX"};
  // Without this directory the Outbound line would itself be a warning and the status 3.
  fs::create_directories(dir_ / "outb");
  // Written before the snapshot, so that Check storing the same text again leaves the same path
  // and size, and a difference can come only from the check itself.
  Put("QLN.CFG", config_.Text());
  const std::vector<std::string> before = Tree(dir_);
  EXPECT_EQ(Check(config_.Text()), 0) << out_;
  EXPECT_EQ(Tree(dir_), before);
  EXPECT_EQ(run().console.failures.lines, "");
  // The bare literals are wrapped in std::string because a braced list in a range-for needs
  // elements of one type.
  for (const std::string& shown :
       {"  line  1  netmail directory: \"C:\\NET\"\n           host " + (dir_ / "net").string() +
            ": a directory, can be read and written\n",
        std::string("  line  6  own address: 2:280/1.0\n"),
        std::string("  line 18  attribute word of notifications: 385 (Pvt Kill/Sent Local)\n"),
        "  line 21  Outbound (outbound directory): \"C:\\OUTB\"\n           host " +
            (dir_ / "outb").string() + ": a directory, can be read\n",
        std::string("  line 22  NotifyEvery (days between two notifications): 1\n"),
        "Name list C:\\SYS\\NAMES.QLN (host " + (dir_ / "sys/NAMES.QLN").string() + "): 1 entry\n",
        "ERROR.DAT: " + (dir_ / "bin/ERROR.DAT").string() + "\n", std::string("No warnings.\n")})
    EXPECT_NE(out_.find(shown), std::string::npos) << shown << "\nin\n" << out_;
}

TEST_F(CheckTest, EachMistakeIsWarnedWithStatusThree) {
  struct Case {
    const char* name;
    // Changes the copied configuration, the files in the scratch directory, or both. It runs after
    // SetUp, so its files replace the sound ones.
    std::function<void(ConfigFile&)> spoil;
    std::string warning;
  };
  // Each warning is looked for as a part of its line; "@/" is the scratch directory.
  // clang-format off
  const Case cases[] = {
      {"LineNineteenLeftOut", [](ConfigFile& c) { c.notifyFlags = "NotifyEvery 1"; },
       "line 19: \"NotifyEvery 1\" is a keyword line, read as the FLAGS text of notifications"},
      {"MisspeltKeyword", [](ConfigFile& c) { c.keywordLines = {"Outbond C:\\OUTB"}; },
       "line 20: \"Outbond C:\\OUTB\" is no keyword line and is ignored (Outbound misspelt?)"},
      {"KeywordWithEquals", [](ConfigFile& c) { c.keywordLines = {"Outbound=/x"}; },
       "line 20: \"Outbound=/x\" is no keyword line and is ignored (a blank parts Outbound from "
       "its value, not \"=\")"},
      {"QuotedValue", [](ConfigFile& c) { c.keywordLines = {"OUTBOUND \"/x\""}; },
       "line 20: the value \"/x\" is taken as written, quotes included"},
      {"ThreePartOwnAddress", [](ConfigFile& c) { c.ownAddress = "2:280/1"; },
       "line 6: \"2:280/1\" was read as 2:280/1.0 (point .0 implied)"},
      {"DomainInTheNameList",
       [this](ConfigFile&) { Put("sys/NAMES.QLN", "2:280/5.0@fidonet Joe\r\n"); },
       "name list line 1: \"2:280/5.0@fidonet\" was read as 2:280/5.0 (its @domain left out)"},
      {"EntryNotUnderstood",
       [this](ConfigFile&) { Put("sys/NAMES.QLN", "; x\r\nJoe 2:280/5.0\r\n"); },
       "1 name list entries not understood"},
      {"FirstNumberOne", [](ConfigFile& c) { c.notifyFirstNumber = "1"; },
       "line 11: the first message number is 1"},
      {"NoLocalBesideAnOutbound",
       [this](ConfigFile& c) {
         // The sound $0181 less Local ($0100). The outbound directory is created as well, so that
         // this case is about the attributes and not about a missing directory.
         c.notifyAttributes = "$0081";
         c.keywordLines = {"Outbound C:\\OUTB"};
         fs::create_directories(dir_ / "outb");
       },
       "line 18: the notification attributes lack Local ($0100) beside an outbound"},
      {"MissingOutbound", [](ConfigFile& c) { c.keywordLines = {"Outbound C:\\OUTX"}; },
       "line 20: the outbound directory @/OUTX is not there"},
      {"SenderOfNoAttach", [](ConfigFile& c) { c.attachSender = "Joe Sysop"; },
       "comes from \"JOE SYSOP\"; their senders: \"Sysop\""},
      {"MissingTemplate", [](ConfigFile& c) { c.notifyTemplate = "C:\\SYS\\NO.TPL"; },
       "line 17: the template @/sys/NO.TPL cannot be read (File not found)"},
      {"RecordsWithoutTheirDirectory",
       [](ConfigFile& c) { c.keywordLines = {"NotifyEvery 1", "DataDir C:\\NOPE"}; },
       "the notification records cannot be kept in @/NOPE: no such directory (DataDir is set: "
       "create it"},
      {"NetmailNotWritable",
       [this](ConfigFile&) { fs::permissions(dir_ / "net", fs::perms(0555)); },
       "line 1: the run cannot write the netmail directory @/net"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root passes the permission check whatever the mode. The skip comes before TearDown, so each
    // TearDown still has its SetUp, counting the pair that the test framework calls.
    if (std::string(c.name) == "NetmailNotWritable" && geteuid() == 0) continue;  // root writes
    TearDown();
    SetUp();
    ConfigFile config = config_;
    c.spoil(config);
    std::string warning = c.warning;
    // Replaces the "@" alone and keeps the slash: "@/OUTX" becomes the scratch directory followed
    // by "/OUTX". The test for the slash leaves the "@" of "2:280/5.0@fidonet" as it is.
    if (std::size_t at = warning.find('@'); at != std::string::npos && warning[at + 1] == '/')
      warning.replace(at, 1, dir_.string());
    EXPECT_EQ(Check(config.Text()), 3) << out_;
    EXPECT_NE(out_.find("Warnings:\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find(warning), std::string::npos) << warning << "\nin\n" << out_;
    // An ordinary user can neither add nor remove entries in a directory of mode 0555, which the
    // next TearDown and SetUp may have to do.
    fs::permissions(dir_ / "net", fs::perms(0755));
  }
}

// Each condition that makes a run end with status 3 and that the check can see without writing:
// records that cannot be read as the program's own, a lock file the run would not trust (with
// its fix), a netmail folder anyone may write, a JsonFile or HtmlFile that would not be written.
TEST_F(CheckTest, WhatWouldEndARunWithStatusThreeIsWarned) {
  struct Case {
    const char* name;
    const char* keyword;  ///< the one keyword line of the case
    // A plain function pointer, so these lambdas capture nothing and are handed the directory
    // instead.
    void (*make)(const fs::path& dir);
    const char* warning;
  };
  // Used by every case about the notification records or their lock. None of them sets DataDir,
  // and the files are expected in vx.
  constexpr const char* kEvery = "NotifyEvery 1";
  const Case cases[] = {
      {"RecordsAreAFifo", kEvery,
       [](const fs::path& d) { mkfifo((d / "vx/notified.qln").c_str(), 0660); },
       "the notification records @/vx/notified.qln are a FIFO"},
      {"RecordsAreADirectory", kEvery,
       [](const fs::path& d) { fs::create_directories(d / "vx/notified.qln"); },
       "the notification records @/vx/notified.qln are a directory"},
      {"RecordsAreALink", kEvery,
       [](const fs::path& d) { fs::create_symlink(d / "vx/old.qln", d / "vx/notified.qln"); },
       "the notification records @/vx/notified.qln are a symbolic link"},
      {"RecordsTooLarge", kEvery,
       [](const fs::path& d) {
         std::ofstream(d / "vx/notified.qln") << "";
         // 16 * 1024 * 1024 + 1 is 16,777,217 bytes, one more than 16 MiB. Resizing gives the file
         // that length without writing the data.
         fs::resize_file(d / "vx/notified.qln", 16 * 1024 * 1024 + 1);
       },
       "the notification records @/vx/notified.qln are larger than the program's own"},
      {"JsonFileInAMissingDirectory", "JsonFile C:\\NOPE\\QLN.JSON", [](const fs::path&) {},
       "JsonFile @/NOPE/QLN.JSON: its directory is not there: it would not be written"},
      {"JsonFileADirectory", "JsonFile C:\\OUT\\QLN.JSON",
       [](const fs::path& d) { fs::create_directories(d / "out/qln.json"); },
       "JsonFile @/out/qln.json: a directory: it would not be written"},
      {"HtmlFileInAMissingDirectory", "HtmlFile C:\\NOPE\\QLN.HTM", [](const fs::path&) {},
       "HtmlFile @/NOPE/QLN.HTM: its directory is not there: it would not be written"},
      {"RunLockReadableByAll", "",
       [](const fs::path& d) {
         std::ofstream(d / "net/qln.lck") << "";
         // Set explicitly, since the mode of a newly created file depends on the umask.
         fs::permissions(d / "net/qln.lck", fs::perms(0644));
       },
       "the run lock @/net/qln.lck is not trusted (a file that grants others access"},
      {"RecordsLockALink", kEvery,
       [](const fs::path& d) { fs::create_symlink(d / "elsewhere", d / "vx/notified.lck"); },
       "the lock of the notification records @/vx/notified.lck is not trusted"},
      {"NetmailOpenToAnyone", "",
       [](const fs::path& d) { fs::permissions(d / "net", fs::perms(0777)); },
       "the run lock @/net/qln.lck is in a directory anyone may write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A case may leave a FIFO, a link or a directory under these names; remove_all takes each
    // kind, removes a link and not its target, and accepts a name that is missing.
    for (const char* made : {"vx/notified.qln", "vx/notified.lck", "net/qln.lck", "out/qln.json"})
      fs::remove_all(dir_ / made);
    fs::permissions(dir_ / "net", fs::perms(0755));
    c.make(dir_);
    ConfigFile config = config_;
    // An empty keyword means no keyword line at all, not a blank one.
    if (*c.keyword != '\0') config.keywordLines = {c.keyword};
    std::string warning = c.warning;
    for (std::size_t at = warning.find("@/"); at != std::string::npos; at = warning.find("@/", at))
      warning.replace(at, 1, dir_.string());
    EXPECT_EQ(Check(config.Text()), 3) << out_;
    EXPECT_NE(out_.find(warning), std::string::npos) << warning << "\nin\n" << out_;
  }
  fs::permissions(dir_ / "net", fs::perms(0755));
}

/// One row of the manual page's table of the 19 lines: its number, example and what it says.
struct ManualRow {
  int number;
  std::string example;
  std::string says;
};

/// The rows of the table in the manual page's CONFIGURATION section, troff escapes undone.
std::vector<ManualRow> ManualTable() {
  std::ifstream in(QLN_SOURCE_DIR "/doc/qln.1.in");
  std::stringstream all;
  all << in.rdbuf();
  const std::string page = all.str();
  // The table runs from this heading to the first .TE after it. If the page cannot be read or
  // lacks the heading, substr throws std::out_of_range and the test fails there.
  const std::size_t from = page.find("\n.SH CONFIGURATION\n");
  const std::size_t to = page.find("\n.TE\n", from);
  std::string table = page.substr(from, to - from);
  std::vector<ManualRow> rows;
  // A row is number, tab, example, tab and a T{ ... T} text block. "[^]" also matches newlines,
  // which "." does not, and the lazy "*?" stops at the first closing T}, so that one match does
  // not swallow the following rows.
  const std::regex row("\n([0-9]+)\t([^\t\n]*)\tT\\{\n([^]*?)\nT\\}");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    std::string example = (*it)[2].str(), says = (*it)[3].str();
    for (std::string* text : {&example, &says}) {
      // "\&" is troff's zero-width character and prints nothing. Line breaks then become blanks,
      // so that a purpose wrapped in the page source still compares equal.
      for (std::size_t at; (at = text->find("\\&")) != std::string::npos;) text->erase(at, 2);
      for (std::size_t at; (at = text->find('\n')) != std::string::npos;) (*text)[at] = ' ';
    }
    rows.push_back(ManualRow{std::stoi((*it)[1].str()), example, says});
  }
  return rows;
}

// The manual page's table, the check's listing and the reader agree on every line: the table has
// the 19 lines in order, each saying first what the line is for as the check and standard error
// name it; its example, put in that line, is stored by the reader as the line's kind reads it,
// and the check lists it under that name with the value stored.
TEST_F(CheckTest, TheManualsTableTheChecksListingAndTheReaderAgreeOnEveryLine) {
  const std::vector<ManualRow> manual = ManualTable();
  const auto lines = ConfigLines();
  // Must hold before the loop, which picks the row by line number less one.
  ASSERT_EQ(manual.size(), lines.size());
  for (const ConfigLine& line : lines) {
    SCOPED_TRACE("line " + std::to_string(line.number));
    const ManualRow& row = manual[static_cast<std::size_t>(line.number - 1)];
    EXPECT_EQ(row.number, line.number);
    EXPECT_EQ(row.says.rfind(std::string(line.purpose), 0), 0u) << row.says;
    EXPECT_EQ(LinePurpose(line.number), line.purpose);

    std::string text;
    std::istringstream sound(config_.Text());
    int n = 0;
    // Copies the sound configuration with just this line replaced by the example. getline strips
    // only "\n", so the other lines keep a "\r" they had and the new one is given its own.
    for (std::string l; std::getline(sound, l);)
      text += (++n == line.number ? row.example + "\r" : l) + "\n";
    // The status is not looked at: an example may name paths that do not exist here, which is only
    // a warning. What counts is the settings and the listing.
    Check(text);
    std::string stored;
    switch (line.kind) {
      case LineKind::Number: {
        std::int32_t value = 0;
        ASSERT_TRUE(ParseNumber(row.example, value)) << row.example;
        stored = std::to_string(line.number == 18 ? value & 0xFFFF : value);
        break;
      }
      case LineKind::Flag:
        stored = row.example[0] == 'Y' || row.example[0] == 'y' ? "yes" : "no";
        break;
      case LineKind::Character:
        // Here only a capital "Y" is yes, whereas a Flag line goes by its first letter in either
        // case.
        if (line.check == LineCheck::kYesNo) stored = row.example == "Y" ? "yes" : "no";
        else stored = row.example.substr(0, 1);
        break;
      case LineKind::Text:
      case LineKind::Path:
        stored = row.example.substr(0, line.width);
        // The sender is stored in capitals, after being cut to the width of the line.
        if (line.check == LineCheck::kSender) stored = UpperCase(Text(stored)).str();
        break;
    }
    EXPECT_EQ(line.stored(run().settings), stored);
    std::string label = "  line " + std::string(line.number < 10 ? " " : "") +
                        std::to_string(line.number) + "  " + std::string(line.purpose) + ": ";
    const std::size_t listed = out_.find(label);
    ASSERT_NE(listed, std::string::npos) << label << "\nin\n" << out_;
    // Cut at the end of the line, so that the value cannot be found in some later line instead.
    const std::string shown = out_.substr(listed, out_.find('\n', listed) - listed);
    if (!stored.empty()) {
      EXPECT_NE(shown.find(stored), std::string::npos) << shown;
    }
  }
}

TEST_F(CheckTest, AConfigurationThatCannotBeReadIsStatusOneAndNoneFoundTwo) {
  config_.notifyMinDays = "Bye";
  EXPECT_EQ(Check(config_.Text()), 1);
  EXPECT_NE(run().console.failures.lines.find(
                "qln: QLN.CFG, line 13 (notify after this many days): \"Bye\" is not a number\n"),
            std::string::npos)
      << run().console.failures.lines;
  // Called directly because Check would create the file first. The working directory is still the
  // scratch directory from the call above, and it holds no NONE.CFG.
  EXPECT_EQ(CheckConfiguration(run(), "NONE.CFG", out_), 2);
}

}  // namespace
}  // namespace qln
