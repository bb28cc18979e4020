// A sysop's mistakes in the configuration and the name list on a small system, each tried twice:
// qln --check warns of it, and the run itself says it on standard error with status 3 (or, for
// what the rules fill in, stays silent) while its report is what the rules make of the files.
#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

/// One attach of 10 bytes for the listed and marked 2:280/7, and a notification due for it.
class Mistakes : public FaultSystem {
 protected:
  void SetUp() override {
    FaultSystem::SetUp();
    Write("c/files/good.zip", std::string(10, 'g'));
    Message m;
    m.toNode = 7;
    m.subject = "C:\\FILES\\GOOD.ZIP";
    m.attributes = kFileLocal;
    Write("c/net/1.msg", m.Bytes());
    Write("c/sys/NAMES.QLN", kNames);
    Write("c/sys/NOTIFY.TPL", CrLf({"Files wait for @NAME"}));
  }

  /// A configuration that is right: notifications from 100 on at 1 byte, no dated lines.
  static Config Sound() {
    Config c;
    c.showReportDate = "N";
    c.notifyFirstNumber = "100";
    c.notifyMinBytes = "1";
    c.notifyTemplate = "C:\\SYS\\NOTIFY.TPL";
    c.notifyAttributes = "$0181";
    return c;
  }

  /// The first lines of a configuration's file.
  static std::string FirstLines(const Config& c, int lines) {
    std::string text = c.Text(), out;
    for (std::size_t at = 0; lines > 0 && at < text.size(); --lines) {
      const std::size_t end = text.find("\r\n", at) + 2;
      out += text.substr(at, end - at);
      at = end;
    }
    return out;
  }

  /// A run of QLN.CFG as it is on disk, plain or --check.
  Outcome RunWith(bool check) {
    Launch launch;
    if (check) launch.args = {"--check"};
    launch.fakeTime = "2026-12-22 12:00:00";
    return StartWithFiles(launch);
  }

  static inline const std::string kNames = CrLf({"2:280/7.0 Good Node /WRITEMSG"});
};

struct MistakeCase {
  const char* name;
  std::string config;        ///< QLN.CFG's bytes
  std::string names;         ///< NAMES.QLN's bytes, or empty for the sound name list
  std::string err;           ///< the plain run's standard error, whole
  std::string checkSays;     ///< a line --check's output holds
  int checkStatus;           ///< --check's status
  std::string sameReportAs;  ///< a configuration whose report the run's must equal; empty: none
};

TEST_F(Mistakes, EachIsSaidByTheCheckAndByTheRunWhoseReportIsOtherwiseUnchanged) {
  const std::string sound = Sound().Text();
  Config misspelt = Sound();
  misspelt.keywordLines = {"Outbond C:\\OUTB"};
  Config equals = Sound();
  equals.keywordLines = {"DataDir=C:\\VX"};
  // Line 19 deleted: what stood below it takes its place.
  const std::string noLine19Comment =
      FirstLines(Sound(), 18) + "; keyword lines\r\nNotifyEvery 0\r\n";
  const std::string noLine19Keyword = FirstLines(Sound(), 18) + "NotifyEvery 1\r\n";
  Config blank = Sound();
  blank.netmailDir = "C:\\NET ";
  Config threeParts = Sound();
  threeParts.ownAddress = "2:280/1";
  Config freeText = Sound();
  freeText.keywordLines = {"Settings of 2026, by the sysop"};
  const std::string bom = "\xEF\xBB\xBF";

  // clang-format off
  const MistakeCase cases[] = {
      {"MisspeltKeyword", misspelt.Text(), "",
       "qln: QLN.CFG, line 20: \"Outbond C:\\OUTB\" is no keyword line and is ignored "
       "(Outbound misspelt?)\n",
       "line 20: \"Outbond C:\\OUTB\" is no keyword line and is ignored (Outbound misspelt?)",
       3, sound},
      {"KeywordJoinedByEquals", equals.Text(), "",
       "qln: QLN.CFG, line 20: \"DataDir=C:\\VX\" is no keyword line and is ignored (a blank "
       "parts DataDir from its value, not \"=\")\n",
       "line 20: \"DataDir=C:\\VX\" is no keyword line", 3, sound},
      {"MalformedNameListAddress", sound, kNames + CrLf({"2:280-9 Bad Address /WRITEMSG"}),
       "qln: C:\\SYS\\NAMES.QLN, line 2: \"2:280-9\" is not an address (zone:net/node.point "
       "first, then the name): the entry never matches\n",
       "name list line 2: \"2:280-9\" is not an address", 3, sound},
      {"Line19DeletedACommentBelow", noLine19Comment, "",
       "qln: QLN.CFG, line 19: \"; keyword lines\" is a comment, read as the FLAGS text of "
       "notifications: a line is missing above it\n",
       "line 19: \"; keyword lines\" is a comment, read as the FLAGS text", 3, sound},
      {"Line19DeletedAKeywordBelow", noLine19Keyword, "",
       "qln: QLN.CFG, line 19: \"NotifyEvery 1\" is a keyword line, read as the FLAGS text of "
       "notifications: a line is missing above it\n",
       "line 19: \"NotifyEvery 1\" is a keyword line", 3, sound},
      // The rules fill missing lines in: the run is silent, the check says where the file ends.
      {"TwelveLines", FirstLines(Sound(), 12), "", "",
       "the configuration ends after line 12: line 13 (notify after this many days) and the "
       "lines after it read as empty text, no or 0",
       3, ""},
      {"EighteenLines", FirstLines(Sound(), 18), "", "", "No warnings.", 0, sound},
      {"Empty", "", "", "", "the configuration is empty", 3, ""},
      {"ByteOrderMarkBeforeLine1", bom + sound, "", "",
       "a UTF-8 byte order mark before line 1 is passed over", 0, sound},
      {"ByteOrderMarkBeforeTheNameList", sound, bom + kNames, "",
       "a UTF-8 byte order mark before its first line is passed over", 0, sound},
      {"BlankAfterLine1sPath", blank.Text(), "", "qln: C:\\NET \\: Path not found\n",
       "line 1: \"C:\\NET \" is not there, but \"C:\\NET\" is: the line ends in a blank", 3, ""},
      // Right by the rules: the run is silent and ends with status 0.
      {"ThreePartOwnAddress", threeParts.Text(), "", "", "(point .0 implied)", 3, sound},
      {"FreeTextAfterLine19", freeText.Text(), "", "", "is no keyword line and is ignored", 3,
       sound},
      {"BlankNameListLine", sound, CrLf({"", "2:280/7.0 Good Node /WRITEMSG"}), "",
       "1 name list entries not understood", 3, sound},
  };
  // clang-format on
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("c/sys/NAMES.QLN", kNames);
    std::string expected;
    if (!c.sameReportAs.empty()) {
      Write("QLN.CFG", c.sameReportAs);
      Outcome reference = RunWith(false);
      ASSERT_EQ(reference.status, 0) << reference.err;
      expected = Read("c/out/hold.asc");
      ASSERT_FALSE(expected.empty());
      fs::remove(Path("c/out/hold.asc"));
    }
    for (const auto& e : fs::directory_iterator(Path("c/net")))
      if (e.path().filename() != "1.msg") fs::remove_all(e.path());

    Write("c/sys/NAMES.QLN", c.names.empty() ? kNames : c.names);
    Write("QLN.CFG", c.config);
    Outcome checked = RunWith(true);
    EXPECT_EQ(checked.status, c.checkStatus) << checked.out;
    EXPECT_NE(checked.out.find(c.checkSays), std::string::npos) << c.checkSays << "\nin\n"
                                                                << checked.out;
    EXPECT_FALSE(Exists("c/out/hold.asc"));  // the check writes nothing

    Outcome run = RunWith(false);
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 3) << run.err;
    EXPECT_EQ(run.err, c.err);
    if (!c.sameReportAs.empty()) {
      EXPECT_EQ(Read("c/out/hold.asc"), expected);
    }
    fs::remove(Path("c/out/hold.asc"));
  }
}

// A template saved in UTF-8 is written in code page 437 and the notification says so in a CHRS
// kludge after the PID line; one in code page 437 goes out byte for byte, without it; the check
// says which it is.
TEST_F(Mistakes, AUtf8TemplateIsConvertedAndACp437OneIsNot) {
  struct Case {
    const char* name;
    std::string tpl;
    std::string body;       ///< what follows the PID line in the notification
    const char* converted;  ///< what the check says of the template, or ""
    const char* codePage;   ///< the Codepage keyword line, or ""
  } cases[] = {
      {"Utf8", "Gr\xC3\xBC\xC3\x9F @NAME \xE2\x82\xAC\r\n",
       "\x01" "CHRS: CP437 2\r\nGr\x81\xE1 Good Node  ?\r\n",  // the name keeps its blank
       "template: UTF-8, converted to CP437", ""},
      // Codepage shapes the notifications of a UTF-8 template; CP850 has no euro sign either.
      {"Utf8ToCp850", "\xC3\xB0 @NAME \xE2\x82\xAC\r\n",
       "\x01" "CHRS: CP850 2\r\n\xD0 Good Node  ?\r\n", "template: UTF-8, converted to CP850",
       "Codepage 850"},
      {"Cp437", "Gr\x81\xE1 @NAME\r\n", "Gr\x81\xE1 Good Node \r\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(Path("c/net")))
      if (e.path().filename() != "1.msg") fs::remove_all(e.path());
    Write("c/sys/NOTIFY.TPL", c.tpl);
    Config config = Sound();
    if (*c.codePage != '\0') config.keywordLines = {c.codePage};
    Write("QLN.CFG", config.Text());
    Outcome checked = RunWith(true);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("template: UTF-8") != std::string::npos, *c.converted != '\0')
        << checked.out;
    if (*c.converted != '\0') {
      EXPECT_NE(checked.out.find(c.converted), std::string::npos) << checked.out;
    }
    Outcome run = RunWith(false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string message = Read("c/net/100.msg");
    const std::size_t pid = message.find("\x01PID: ");
    ASSERT_NE(pid, std::string::npos) << message;
    const std::size_t after = message.find("\r\n", pid) + 2;
    EXPECT_EQ(message.substr(after), c.body + std::string("\r\n\0", 3));
  }
}

}  // namespace
}  // namespace qln::e2e
