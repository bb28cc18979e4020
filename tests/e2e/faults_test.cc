// Bad input and faults, run end to end: hostile message files and attachments, control
// characters in names and subjects, broken configuration files, files that cannot be read or
// are directories, a full disk, a run log that cannot be created, and signals. Every run must
// end (none may hang), say what happened, keep escape bytes away from the real output, and leave
// the stored messages and attached files exactly as they were.
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>

#include <atomic>
#include <cctype>
#include <random>

#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

const std::string kGoodFile(1234, 'g');

/// A system whose netmail holds one good file attach for 2:280/7, from the attach sender.
class Faults : public FaultSystem {
 protected:
  void SetUp() override {
    FaultSystem::SetUp();
    Write("c/files/good.zip", kGoodFile);
    Write("c/net/1.msg", GoodAttach().Bytes());
  }
  static Message GoodAttach() {
    Message m;
    m.subject = "C:\\FILES\\GOOD.ZIP";
    m.toNode = 7;
    m.attributes = kFileLocal;
    return m;
  }
  /// The good attach is in the report: its row, and the totals of the one file.
  void ExpectGoodRowReported() const {
    std::string asc = Read("c/out/hold.asc");
    EXPECT_NE(asc.find(" 2:280/7.0 "), std::string::npos) << asc;
    EXPECT_NE(asc.find("1.234     1\r\n"), std::string::npos) << asc;
  }
};

/// The configuration lines with line n (1-based) replaced.
std::string WithLine(const Config& c, int n, const std::string& value) {
  std::string text = c.Text();
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find("\r\n", at) + 2;
  return text.replace(at, text.find("\r\n", at) - at, value);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// --- Hostile entries in the netmail folder -------------------------------------------------

struct MessageCase {
  const char* name;
  std::function<void(FaultSystem&)> make;  ///< puts c/net/bad.msg in place
  bool read;  ///< read as a message (else passed over by the listing)
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }


class HostileMessage : public Faults, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HostileMessage, IsReadOrPassedOverAndTheRestIsReported) {
  const MessageCase& c = GetParam();
  c.make(*this);
  Snapshot before = Holdings();
  Outcome o = Start(Config{});
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, 0) << o.out;
  ExpectGoodRowReported();
  std::string log = Log();
  bool accessed = log.find(" + Accessed C:\\NET\\BAD.MSG, result : 0\r\n") != std::string::npos;
  EXPECT_EQ(accessed, c.read) << log;
  EXPECT_EQ(log.find("Runtime Error"), std::string::npos) << log;
  EXPECT_TRUE(PlainTranscript(o.out));
  ExpectNothingLost(before);
}

std::string Header(const Message& m) { return m.Header(); }

const MessageCase kMessageCases[] = {
    {"ShorterThanTheHeader",
     [](FaultSystem& s) { s.Write("c/net/bad.msg", Header(Message{}).substr(0, 100)); }, true},
    {"Empty", [](FaultSystem& s) { s.Write("c/net/bad.msg", ""); }, true},
    {"TenMegabytes",
     [](FaultSystem& s) {
       s.Write("c/net/bad.msg", Header(Message{}) + Repeat(std::string(79, 'x') + "\r", 132000));
     },
     true},
    {"WithoutAnyNul",
     [](FaultSystem& s) {
       std::string bytes(30000, 'A');
       for (std::size_t i = 200; i < bytes.size(); i += 61) bytes[i] = '\r';
       s.Write("c/net/bad.msg", bytes);
     },
     true},
    {"RandomBytes", [](FaultSystem& s) { s.Write("c/net/bad.msg", RandomBytes(3000, 9)); }, true},
    {"AFifo", [](FaultSystem& s) { ASSERT_EQ(mkfifo(s.Path("c/net/bad.msg").c_str(), 0644), 0); },
     false},
    {"ALinkToADevice",
     [](FaultSystem& s) { fs::create_symlink("/dev/zero", s.Path("c/net/bad.msg")); }, false},
    {"ALinkLoop", [](FaultSystem& s) { fs::create_symlink("bad.msg", s.Path("c/net/bad.msg")); },
     false},
    {"ADirectory", [](FaultSystem& s) { fs::create_directory(s.Path("c/net/bad.msg")); }, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, HostileMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Attached files that are not regular files ----------------------------------------------

TEST_F(Faults, AttachedFifoDeviceAndLinkLoopAreNotWaitedForAndAreLoggedAsUnreachable) {
  ASSERT_EQ(mkfifo(Path("c/files/fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", Path("c/files/zero"));
  fs::create_symlink("loop", Path("c/files/loop"));
  Message m = GoodAttach();
  m.subject = "C:\\FILES\\FIFO C:\\FILES\\ZERO C:\\FILES\\LOOP C:\\FILES\\GOOD.ZIP";
  Write("c/net/1.msg", m.Bytes());
  Snapshot before = Holdings();

  Launch launch;
  launch.timeoutSeconds = 20;
  Outcome o = Start(Config{}, launch);
  ASSERT_FALSE(o.hung) << "the run blocked on a special file";
  EXPECT_EQ(o.status, 0);
  std::string log = Log();
  for (const char* line : {" - 1.MSG - Unable to access C:\\FILES\\FIFO (Access denied)\r\n",
                           " - 1.MSG - Unable to access C:\\FILES\\ZERO (Access denied)\r\n",
                           " - 1.MSG - Unable to access C:\\FILES\\LOOP (Path not found)\r\n",
                           " * C:\\FILES\\GOOD.ZIP found, size = 1234\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  ExpectGoodRowReported();
  ExpectNothingLost(before);
}

// --- Control characters and escape sequences -------------------------------------------------

TEST_F(Faults, EscapeSequencesInNamesSubjectsAndFileNamesReachOnlyTheScreenModel) {
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\x1b[5n\x16\x19\x03" "ab\x02\x0c\x08\x1b";
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Evil" + hostile + "Node", "2:280/8.0 " + hostile}));
  Message m = GoodAttach();
  m.from = "Sysop";
  m.to = hostile;
  m.subject = "C:\\FILES\\GOOD.ZIP " + hostile.substr(0, 20);
  Write("c/net/1.msg", m.Bytes());
  Message other;
  other.from = hostile;
  other.toNode = 8;
  other.subject = hostile;
  other.attributes = kFileLocal;
  Write("c/net/\x1b[2J\x1b]0;x\x07.msg", other.Bytes());
  Snapshot before = Holdings();

  Outcome o = Start(Config{});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(PlainTranscript(o.out));
  EXPECT_EQ(o.out.find("owned"), std::string::npos) << "a title sequence was shown as text";
  EXPECT_NE(o.out.find(" Total "), std::string::npos) << o.out;
  EXPECT_NE(Read("c/out/hold.asc").find("1.234     1\r\n"), std::string::npos);
  ExpectNothingLost(before);
}

// --- Configuration files -----------------------------------------------------------------------

struct ConfigCase {
  const char* name;
  std::function<std::string()> text;
  int status;
  const char* screen;  ///< a text the transcript holds
  bool reportFiles;    ///< the report files were written
  const char* err;     ///< the start of standard error; "": nothing there
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }


class BadConfiguration : public Faults, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(BadConfiguration, EndsWithItsStatusAndLosesNothing) {
  const ConfigCase& c = GetParam();
  Write("QLN.CFG", c.text());
  Snapshot before = Holdings();
  Outcome o = StartWithFiles(Launch{});
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, c.status) << o.out;
  EXPECT_NE(o.out.find(c.screen), std::string::npos) << o.out;
  if (*c.err == '\0') {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
  }
  EXPECT_EQ(Exists("c/out/hold.asc"), c.reportFiles);
  EXPECT_TRUE(PlainTranscript(o.out));
  ExpectNothingLost(before);
}

/// Bytes that make no path the program could write to: high characters, controls, no "\" or
/// ":", every line ending in CR LF.
std::string BinaryLines() {
  std::string s = RandomBytes(2000, 4);
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || c == '/' || c == ':' || c == '.' || c < 0x20) s[i] = static_cast<char>(c | 0x80);
    if (i % 40 == 38) s.replace(i, 2, "\r\n");
  }
  return s;
}

const ConfigCase kConfigCases[] = {
    {"Empty", [] { return std::string(); }, 0, "No *.MSG files found", false, ""},
    {"TwoLines", [] { return std::string("C:\\NET\r\nC:\\OUT\\HOLD\r\n"); }, 0, " Total ", true,
     ""},
    {"BinaryWithoutLineEnds",
     [] {
       std::string s = BinaryLines();
       std::erase(s, '\r');
       std::erase(s, '\n');
       return s;
     },
     3, "No *.MSG files found", false, "qln: "},
    // Standard error says which line, what it is for and the text found, then the runtime error.
    {"BinaryLines", BinaryLines, 1, " * Runtime Error 106 occured at offset ", false,
     "qln: QLN.CFG, line 11 (first notification message number): \""},
    {"NumberLineNotANumber", [] { return WithLine(Config{}, 11, "12abc"); }, 1,
     " * Runtime Error 106 occured at offset ", false,
     "qln: QLN.CFG, line 11 (first notification message number): \"12abc\" is not a number\n"},
    {"AttributesLineNotANumber", [] { return WithLine(Config{}, 18, "$1G"); }, 1,
     " * Runtime Error 106 occured at offset ", false,
     "qln: QLN.CFG, line 18 (attribute word of notifications): \"$1G\" is not a number\n"},
    {"NotifyEveryNotANumber", [] { return Config{}.Text() + "; spacing\r\nNotifyEvery Bye\r\n"; },
     1, " * Runtime Error 106 occured at offset ", false,
     "qln: QLN.CFG, line 21 (days between two notifications): \"Bye\" is not a number\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, BadConfiguration, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, AConfigurationThatIsADirectoryIsNotTakenAndTheUsageTextShows) {
  fs::create_directory(Path("QLN.CFG"));
  Snapshot before = Holdings();
  Outcome o = StartWithFiles(Launch{});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out.rfind("Usage : QLN.EXE without parameters searches for QLN.CFG", 0), 0u) << o.out;
  EXPECT_FALSE(Exists("c/out/hold.asc"));
  ExpectNothingLost(before);
}

// --- Files that cannot be read, and directories in the place of files -------------------------

struct UnusableCase {
  const char* name;
  std::function<void(FaultSystem&)> make;
  bool unprivileged;    ///< the run needs permissions to apply
  int status;
  const char* screen;   ///< a text the transcript holds, or ""
  const char* log;      ///< a line the run log holds, or ""
  const char* err;      ///< standard error, whole
};
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }


class UnusableFile : public Faults, public ::testing::WithParamInterface<UnusableCase> {
 protected:
  /// Name list, template and notifications for 2:280/7, so that every file of a run is used.
  void SetUp() override {
    Faults::SetUp();
    Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG"}));
    Write("c/sys/COLORS.QLN", CrLf({"15", "10", "2", "15", "2 12 14"}));
    Write("c/sys/NOTIFY.TPL", CrLf({"Hello @NAME, @BYTES bytes wait."}));
  }
};

TEST_P(UnusableFile, IsReportedAndTheRunEndsInOrder) {
  const UnusableCase& c = GetParam();
  if (c.unprivileged) OpenToEveryone();
  c.make(*this);
  Snapshot before = Holdings();
  Config config;
  config.notifyFirstNumber = "100";
  Write("QLN.CFG", WithLine(config, 17, "C:\\SYS\\NOTIFY.TPL"));
  Launch launch;
  launch.unprivileged = c.unprivileged;
  Outcome o = StartWithFiles(launch);
  if (o.noPrivilegeDrop) GTEST_SKIP() << "cannot run as an unprivileged user here";
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, c.status) << o.out;
  // "@ROOT" stands for the system's folder, where a message gives the host path too.
  auto rooted = [this](std::string s) {
    for (std::size_t at; (at = s.find("@ROOT")) != std::string::npos;) s.replace(at, 5, root_);
    return s;
  };
  EXPECT_EQ(o.err, rooted(c.err));
  EXPECT_NE(o.out.find(c.screen), std::string::npos) << o.out;
  EXPECT_NE(Log().find(rooted(c.log)), std::string::npos) << Log();
  EXPECT_TRUE(PlainTranscript(o.out));
  ExpectNothingLost(before);
}

void Unreadable(FaultSystem& s, const std::string& rel) {
  fs::permissions(s.Path(rel), fs::perms::none);
}
void DirectoryFor(FaultSystem& s, const std::string& rel) {
  fs::remove(s.Path(rel));
  fs::create_directory(s.Path(rel));
}

// Laid out by hand: the texts are whole lines of the log and of standard error.
// clang-format off
const UnusableCase kUnusableCases[] = {
    {"UnreadableNameList", [](FaultSystem& s) { Unreadable(s, "c/sys/NAMES.QLN"); }, true, 1,
     "Error 5 reading C:\\SYS\\NAMES.QLN, exiting...", " x C:\\SYS\\NAMES.QLN found\r\n",
     "qln: C:\\SYS\\NAMES.QLN: Access denied\n"},
    {"UnreadableColourFile", [](FaultSystem& s) { Unreadable(s, "c/sys/COLORS.QLN"); }, true, 1,
     "Error reading C:\\SYS\\COLORS.QLN, exiting...", " x C:\\SYS\\COLORS.QLN found\r\n",
     "qln: C:\\SYS\\COLORS.QLN: Access denied\n"},
    // A netmail directory the run may not write (a tosser's spool, 0755 of another user): the
    // notification is skipped as for a missing directory, the report goes to its end.
    {"NetmailNotWritable", [](FaultSystem& s) { chmod(s.Path("c/net").c_str(), 0555); }, true, 3,
     "Error 5 writing a notification into C:\\NET\\, skipped",
     " x Error 5 writing a notification into C:\\NET\\, skipped\r\n",
     "qln: C:\\NET\\: Access denied, notification for 2:280/7.0 skipped\n"},
    // The same of a directory that its group may write (the mail system's, 0775), the run's user
    // not being in that group: standard error names the group that would mend it.
    {"NetmailOfAGroupTheUserIsNotIn",
     [](FaultSystem& s) {
       ASSERT_EQ(chown(s.Path("c/net").c_str(), static_cast<uid_t>(-1), 4243), 0);
       chmod(s.Path("c/net").c_str(), 0775);
     },
     true, 3, "Error 5 writing a notification into C:\\NET\\, skipped",
     " x Error 5 writing a notification into C:\\NET\\, skipped\r\n",
     "qln: C:\\NET\\: Access denied (the directory is group 4243's; this run's user is not in "
     "it), notification for 2:280/7.0 skipped\n"},
    // The notification still goes out, without a body: the log and standard error say why.
    {"UnreadableTemplate", [](FaultSystem& s) { Unreadable(s, "c/sys/NOTIFY.TPL"); }, true, 3,
     "Msg Created : C:\\NET\\100.MSG",
     " x Template C:\\SYS\\NOTIFY.TPL could not be read (Access denied): the notification has no "
     "body\r\n",
     "qln: C:\\SYS\\NOTIFY.TPL: Access denied, notifications written without a body\n"},
    {"UnreadableMessage", [](FaultSystem& s) { Unreadable(s, "c/net/1.msg"); }, true, 0, " Total ",
     " ? Not reading C:\\NET\\1.MSG, received error #5\r\n", ""},
    {"UnreadableAttachedFile", [](FaultSystem& s) { Unreadable(s, "c/files/good.zip"); }, true, 0,
     " Total ", " - 1.MSG - Unable to access C:\\FILES\\GOOD.ZIP (Access denied)\r\n", ""},
    {"NoNameList", [](FaultSystem& s) { fs::remove(s.Path("c/sys/NAMES.QLN")); }, false, 3,
     " Total ", " x NAMES.QLN not found\r\n", "qln: NAMES.QLN: File not found\n"},
    {"DirectoryForNameList", [](FaultSystem& s) { DirectoryFor(s, "c/sys/NAMES.QLN"); }, false, 3,
     " Total ", " x NAMES.QLN not found\r\n", "qln: NAMES.QLN: File not found\n"},
    {"DirectoryForColourFile", [](FaultSystem& s) { DirectoryFor(s, "c/sys/COLORS.QLN"); }, false,
     0, " Total ", " x COLORS.QLN not found\r\n", ""},
    {"DirectoryForTemplate", [](FaultSystem& s) { DirectoryFor(s, "c/sys/NOTIFY.TPL"); }, false, 3,
     "Msg Created : C:\\NET\\100.MSG",
     " x Template C:\\SYS\\NOTIFY.TPL could not be read (Access denied): the notification has no "
     "body\r\n",
     "qln: C:\\SYS\\NOTIFY.TPL: Access denied, notifications written without a body\n"},
    {"DirectoryForAttachedFile", [](FaultSystem& s) { DirectoryFor(s, "c/files/good.zip"); }, false,
     0, " Total ", " - 1.MSG - Unable to access C:\\FILES\\GOOD.ZIP (Access denied)\r\n", ""},
    {"DirectoryForErrorTexts",
     [](FaultSystem& s) {
       DirectoryFor(s, "bin/ERROR.DAT");
       Message m;
       m.subject = "C:\\FILES\\GOOD.ZIP C:\\FILES\\NONE";
       m.toNode = 7;
       m.attributes = kFileLocal;
       s.Write("c/net/1.msg", m.Bytes());
     },
     false, 0, " Total ",
     " - 1.MSG - Unable to access C:\\FILES\\NONE (Vexlor Runtime Error #2)\r\n", ""},
    {"DirectoryForReportFile",
     [](FaultSystem& s) { fs::create_directory(s.Path("c/out/hold.asc")); }, false, 3, " Total ",
     " x C:\\OUT\\HOLD.ASC could not be created (Access denied)\r\n",
     "qln: C:\\OUT\\HOLD.ASC: Access denied\n"},
    {"DirectoryForRunLog", [](FaultSystem& s) { fs::create_directory(s.Path("c/out/hold.rep")); },
     false, 3, "Error creating C:\\OUT\\HOLD.REP", "", "qln: C:\\OUT\\HOLD.REP: Access denied\n"},
    {"DirectoryForAdoptedList",
     [](FaultSystem& s) { fs::create_directory(s.Path("c/vx/adopted.qln")); }, false, 3, " Total ",
     " x c:\\vx\\adopted.qln (@ROOT/c/vx/adopted.qln) could not be created (Access denied)\r\n",
     "qln: c:\\vx\\adopted.qln (@ROOT/c/vx/adopted.qln): Access denied\n"},
    {"NoListFileFolder", [](FaultSystem& s) { fs::remove(s.Path("c/vx")); }, false, 3, " Total ",
     " x c:\\vx\\adopted.qln (@ROOT/c/vx/adopted.qln) could not be created (Path not found)\r\n",
     "qln: c:\\vx\\adopted.qln (@ROOT/c/vx/adopted.qln): Path not found\n"},
    {"NoNetmailFolder", [](FaultSystem& s) { fs::remove_all(s.Path("c/net")); }, false, 3,
     "No *.MSG files found", "", "qln: C:\\NET\\: Path not found\n"},
    {"DirectoryForNotification",
     [](FaultSystem& s) { fs::create_directory(s.Path("c/net/100.msg")); }, false, 0,
     "Msg Created : C:\\NET\\101.MSG", "", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Faults, UnusableFile, ::testing::ValuesIn(kUnusableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Files written on Linux -----------------------------------------------------------------

/// The text with every CR LF turned into an LF alone, as a Linux editor writes it.
std::string LfOnly(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST_F(Faults, ConfigurationNameListColoursAndTemplateWithLfLineEndsReadAsWithCrLf) {
  Config config;
  config.notifyFirstNumber = "100";
  config.showReportDate = "N";  // two runs, one report: no clock in it
  const std::map<std::string, std::string> files = {
      {"QLN.CFG", WithLine(config, 17, "C:\\SYS\\NOTIFY.TPL")},
      {"c/sys/NAMES.QLN", CrLf({"; the downlinks", "2:280/7.0 Good Node /WRITEMSG"})},
      {"c/sys/COLORS.QLN", CrLf({"15", "10", "2", "15", "2 12 14"})},
      {"c/sys/NOTIFY.TPL", CrLf({"Hello @NAME,", "@BYTES bytes wait."})}};
  std::string seen[2];
  for (int lfOnly = 0; lfOnly < 2; ++lfOnly) {
    for (const auto& [rel, text] : files) Write(rel, lfOnly ? LfOnly(text) : text);
    fs::remove(Path("c/net/100.msg"));
    Outcome o = StartWithFiles(Launch{});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.err, "");
    std::string message = Read("c/net/100.msg");
    seen[lfOnly] = o.out + Read("c/out/hold.asc") + Read("c/out/hold.ans") +
                   message.substr(std::min<std::size_t>(190, message.size()));
  }
  // Every file was read line by line: the name, the zone's colour, the template's two lines.
  EXPECT_NE(seen[1].find(" Good Node "), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("\x1b[1;31m Good Node"), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("Hello Good Node ,\r\n1.234 bytes wait.\r\n"), std::string::npos)
      << seen[1];
  EXPECT_EQ(seen[1], seen[0]);
}

// --- A full disk -------------------------------------------------------------------------------

struct FullDiskCase {
  const char* name;
  const char* file;  ///< the file whose writes fail as on a full disk
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }


class FullDisk : public Faults, public ::testing::WithParamInterface<FullDiskCase> {};

// Each file the run writes is written beside the file it replaces: when the disk cannot take it,
// the run ends with error 101, the old file stays whole and nothing half-written is left.
TEST_P(FullDisk, EndsWithRuntimeError101AndLeavesTheOldFileWhole) {
  const std::string file = GetParam().file;
  for (const char* f : {"c/out/hold.asc", "c/out/hold.ans", "c/out/hold.rep", "c/vx/adopted.qln"})
    Write(f, std::string("old ") + f + "\r\n");
  const fs::path target(file);
  Launch launch;
  launch.env = FaultShim(
      "/" + target.parent_path().filename().string() + "/.qln-" + target.filename().string() + "-",
      "enospc");
  Snapshot before = Holdings();
  Outcome o = Start(Config{}, launch);
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find(" * Runtime Error 101 occured at offset "), std::string::npos) << o.out;
  EXPECT_TRUE(PlainTranscript(o.out));
  EXPECT_EQ(Read(file), "old " + file + "\r\n");
  if (file != "c/out/hold.rep") {
    // The log was not the file that failed: the error is its last line.
    std::string log = Log();
    std::size_t last = log.rfind("! Runtime Error 101 occured at offset ");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_EQ(log.find("\r\n", last), log.size() - 2) << log;
  }
  for (const char* dir : {"c/out", "c/vx", "c/net"})
    for (const auto& e : fs::directory_iterator(Path(dir)))
      EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
  ExpectNothingLost(before);
}

INSTANTIATE_TEST_SUITE_P(Faults, FullDisk,
                         ::testing::Values(FullDiskCase{"PlainReport", "c/out/hold.asc"},
                                           FullDiskCase{"AnsiReport", "c/out/hold.ans"},
                                           FullDiskCase{"RunLog", "c/out/hold.rep"},
                                           FullDiskCase{"AdoptedList", "c/vx/adopted.qln"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link put where the run writes a file (by whoever may write that folder) is replaced by the
// new file; what it points to is never written, nor created.
TEST_F(Faults, ALinkAtAFileTheRunWritesIsReplacedAndItsTargetKept) {
  Write("c/files/victim.txt", "keep me");
  fs::create_symlink("../files/victim.txt", Path("c/out/HOLD.ASC"));
  fs::create_symlink("../files/victim.txt", Path("c/out/hold.ans"));
  fs::create_symlink("../files/nothing.txt", Path("c/out/Hold.Rep"));
  fs::create_symlink(Path("c/files/victim.txt"), Path("c/vx/ADOPTED.QLN"));
  Snapshot before = Holdings();
  Outcome o = Start(Config{});
  EXPECT_EQ(o.status, 0) << o.out;
  for (const char* f : {"c/out/HOLD.ASC", "c/out/hold.ans", "c/out/Hold.Rep", "c/vx/ADOPTED.QLN"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(f)))) << f;
  EXPECT_NE(Read("c/out/HOLD.ASC").find(" Total "), std::string::npos);
  EXPECT_NE(Read("c/out/Hold.Rep").find("Version"), std::string::npos);
  EXPECT_EQ(Read("c/vx/ADOPTED.QLN"), "2:280/7.0      2:280/7.0      \r\n");
  EXPECT_FALSE(Exists("c/files/nothing.txt"));
  ExpectNothingLost(before);  // the victim among them
}

// --- A run log that cannot be created -------------------------------------------------------------

TEST_F(Faults, WithoutARunLogTheReportIsStillWritten) {
  fs::create_directory(Path("c/out/hold.rep"));
  Snapshot before = Holdings();
  Outcome o = Start(Config{});
  EXPECT_EQ(o.status, 3);
  EXPECT_TRUE(fs::is_directory(Path("c/out/hold.rep")));
  ExpectGoodRowReported();
  EXPECT_NE(o.out.find(" Total "), std::string::npos);
  // The failure is said once, and stays on the screen.
  const std::string said = "Error creating C:\\OUT\\HOLD.REP\n";
  const std::size_t at = o.out.find(said);
  EXPECT_NE(at, std::string::npos) << o.out;
  EXPECT_EQ(o.out.find(said, at + 1), std::string::npos) << o.out;
  ExpectNothingLost(before);
}

TEST_F(Faults, WithoutTheReportFolderTheRunGoesOnOnTheScreen) {
  fs::remove(Path("c/out"));
  Snapshot before = Holdings();
  Outcome o = Start(Config{});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err,
            "qln: C:\\OUT\\HOLD.REP: Path not found\nqln: C:\\OUT\\HOLD.ASC: Path not found\n"
            "qln: C:\\OUT\\HOLD.ANS: Path not found\n");
  EXPECT_NE(o.out.find(" 2:280/7.0 "), std::string::npos) << o.out;
  EXPECT_FALSE(Exists("c/out"));
  ExpectNothingLost(before);
}

// --- Notifications beside entries that are in the way -------------------------------------------

TEST_F(Faults, ANotificationTakesAFreeNumberAndNeverWritesThroughWhatIsInTheWay) {
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG"}));
  Write("c/files/victim.txt", "keep me");
  ASSERT_EQ(mkfifo(Path("c/net/2.msg").c_str(), 0644), 0);
  fs::create_symlink("../files/victim.txt", Path("c/net/3.msg"));
  fs::create_symlink("../files/nothing.txt", Path("c/net/4.msg"));
  fs::create_directory(Path("c/net/5.msg"));
  fs::create_symlink("/dev/null", Path("c/net/6.msg"));
  Snapshot before = Holdings();

  Config config;
  config.notifyFirstNumber = "2";
  Outcome o = Start(config);
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Msg Created : C:\\NET\\7.MSG"), std::string::npos) << o.out;
  EXPECT_EQ(NewMessages(before), std::vector<std::string>{"c/net/7.msg"});
  EXPECT_FALSE(Exists("c/files/nothing.txt"));
  ExpectNothingLost(before);
}

// --- Notifications that cannot be finished -------------------------------------------------------

/// A system where 2:280/7 is due for a notification (first number 2) with a body of lines lines.
class Notifying : public Faults {
 protected:
  Config NotifyingConfig(int lines) {
    Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG"}));
    std::vector<std::string> body;
    for (int i = 1; i <= lines; ++i) body.push_back("Line " + std::to_string(i) + " for @NAME");
    Write("c/sys/NOTIFY.TPL", CrLf(body));
    Config config;
    config.notifyFirstNumber = "2";
    config.notifyTemplate = "C:\\SYS\\NOTIFY.TPL";
    return config;
  }
  /// The new entries of the netmail folder since the snapshot that are messages ("*.msg").
  std::vector<std::string> NewMessageFiles(const Snapshot& before) const {
    std::vector<std::string> out;
    for (const std::string& name : NewMessages(before))
      if (DosMessageName(fs::path(name).filename().string())) out.push_back(name);
    return out;
  }
  static bool DosMessageName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.size() > 4 && name.substr(name.size() - 4) == ".msg";
  }
  /// The program's temporary files in the netmail folder.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Path("c/net")))
      if (e.path().filename().string().rfind(".qln-", 0) == 0) out.push_back(e.path().string());
    return out;
  }
};

// A run killed at any write of a notification (SIGKILL, a power loss) leaves no message, only
// its temporary file; the next run removes that file (its writer has gone) and writes the message
// whole.
TEST_F(Notifying, ARunKilledAtAnyWriteOfANotificationLeavesNoMessage) {
  const Config config = NotifyingConfig(3);
  Snapshot before = Holdings();
  int killed = 0;
  for (int at = 1; at <= 20; ++at) {
    Launch launch;
    launch.env = FaultShim("/c/net/.qln-", "kill", at);
    Outcome o = Start(config, launch);
    ASSERT_FALSE(o.hung);
    if (o.signal != SIGKILL) {
      EXPECT_EQ(o.status, 0) << "write " << at << "\n" << o.out;
      break;
    }
    ++killed;
    EXPECT_TRUE(NewMessageFiles(before).empty()) << "killed at write " << at;
  }
  // The header, the INTL and PID kludges, three body lines and the end: one kill at each.
  EXPECT_EQ(killed, 7);
  ASSERT_EQ(NewMessageFiles(before), std::vector<std::string>{"c/net/2.msg"});
  // What the killed runs left may still be there: a file changed in the last two seconds is left
  // alone, as its writer may not have locked it yet. Once older, the next run removes it.
  for (const std::string& t : Temporaries()) {
    timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};  // 2001
    ASSERT_EQ(utimensat(AT_FDCWD, t.c_str(), old, 0), 0) << t;
  }
  fs::remove(Path("c/net/2.msg"));
  Outcome o = Start(config);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(NewMessageFiles(before), std::vector<std::string>{"c/net/2.msg"});
  ExpectNothingLost(before);
}

// A write that fails (a full disk, the file size limit) ends the run with error 101; the half
// message is removed, nothing is left for a tosser.
TEST_F(Notifying, ANotificationThatCannotBeWrittenWholeIsRemoved) {
  struct Case {
    const char* name;
    std::vector<std::string> shim;
    long fileSizeLimit;
  };
  const Case cases[] = {
      {"FullDiskAtTheThirdWrite", FaultShim("/c/net/.qln-", "enospc", 3), -1},
      // The limit of "ulimit -f" once killed the process in the middle of the message.
      {"FileSizeLimit", {}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = NotifyingConfig(100);
    config.keepLog = "N";
    Snapshot before = Holdings();
    Launch launch;
    launch.env = c.shim;
    launch.fileSizeLimit = c.fileSizeLimit;
    Outcome o = Start(config, launch);
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(" * Runtime Error 101 occured at offset "), std::string::npos) << o.out;
    EXPECT_TRUE(NewMessageFiles(before).empty());
    EXPECT_TRUE(Temporaries().empty());
    ExpectNothingLost(before);
  }
}

// A disk that fills during the scan fails the log's write at the end of the scan: the run ends
// with error 101 before any notification is written.
TEST_F(Notifying, ALogThatCannotBeWrittenEndsTheRunBeforeAnyNotification) {
  const Config config = NotifyingConfig(3);
  // A log of some 20 KB: less than the log gathers in memory, more than the disk takes.
  for (int n = 101; n <= 160; ++n)
    Write("c/net/" + std::to_string(n) + ".msg", GoodAttach().Bytes());
  Snapshot before = Holdings();
  Launch launch;
  launch.fileSizeLimit = 4096;
  Outcome o = Start(config, launch);
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Runtime Error 101 occured at offset 0005:"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Msg Created"), std::string::npos) << o.out;
  EXPECT_TRUE(NewMessageFiles(before).empty());
  EXPECT_FALSE(Exists("c/out/hold.rep"));  // the log that could not be written is dropped
  ExpectNothingLost(before);
}

// --- Two runs at once ----------------------------------------------------------------------------

// One run at a time in a netmail folder: a run that finds another holding the lock waits for it,
// and when the wait runs out it ends with a line on the screen, in its log and on standard error,
// and status 1, without writing anything else. A lock left by a killed run blocks nothing.
TEST_F(Notifying, ASecondRunWaitsForTheLockAndGivesUpAfterItsWait) {
  const Config config = NotifyingConfig(3);
  // The holder's record names its process: the waiting run says at once whom it waits for, on
  // the screen where the scan's status line stood and in the log; the lock by its name on disk.
  const std::string record = "; QLN run 1234 holds the lock since 2027-01-03 09:00:00";
  Write("c/net/" + kLockFile, record + "; the destinations it notified:\n");
  ASSERT_EQ(chmod(Path("c/net/" + kLockFile).c_str(), 0660), 0);  // the mail system's own
  int held = open(Path("c/net/" + kLockFile).c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // another run holds it
  Snapshot before = Holdings();
  Launch launch;
  launch.env = {"QLN_LOCK_WAIT=1"};
  Outcome o = Start(config, launch);
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, 1);
  const std::string said = "Another run holds C:\\NET\\qln.lck (waited 1 seconds), exiting...";
  EXPECT_NE(o.out.find(said), std::string::npos) << o.out;
  EXPECT_NE(Log().find(" x " + said + "\r\n"), std::string::npos) << Log();
  EXPECT_EQ(o.err, "qln: " + said + "\n");  // standard error is no terminal: only the failure
  const std::string waiting =
      "waiting up to 1 s for the run of process 1234, which holds C:\\NET\\qln.lck";
  EXPECT_NE(o.out.find(waiting), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Reading "), std::string::npos) << o.out;  // in its place
  EXPECT_NE(Log().find(" x " + waiting + "\r\n x " + said), std::string::npos) << Log();
  EXPECT_TRUE(NewMessageFiles(before).empty());
  EXPECT_FALSE(Exists("c/out/hold.asc"));

  close(held);  // the holder ends (or is killed): the lock goes with it
  o = Start(config, launch);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(NewMessageFiles(before), std::vector<std::string>{"c/net/2.msg"});
  ExpectNothingLost(before);
}

// Two runs started together (a scheduled one and the sysop's) take turns: with notifications at
// most once a day, the second sees what the first wrote and the destination is notified once.
TEST_F(Notifying, TwoRunsStartedTogetherWriteEachNotificationOnce) {
  Config config = NotifyingConfig(3);
  config.keywordLines = {"NotifyEvery 1"};
  Write("QLN.CFG", config.Text());
  Snapshot before = Holdings();
  Outcome first, second;
  std::thread other([&] { first = StartWithFiles(Launch{}); });
  second = StartWithFiles(Launch{});
  other.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(NewMessageFiles(before), std::vector<std::string>{"c/net/2.msg"});
  ExpectNothingLost(before);
}

// Two runs that overlap write each notification once even without NotifyEvery: both start while
// another holder has the lock, so each waits; the one that gets the lock last skips the
// destination the other notified. Runs one after another still notify each time.
TEST_F(Notifying, TwoRunsThatOverlapWriteEachNotificationOnceWithoutNotifyEvery) {
  Write("QLN.CFG", NotifyingConfig(3).Text());
  Write("c/net/" + kLockFile, "");
  ASSERT_EQ(chmod(Path("c/net/" + kLockFile).c_str(), 0660), 0);  // the mail system's own
  int held = open(Path("c/net/" + kLockFile).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Snapshot before = Holdings();
  std::atomic<int> waiting{0};
  Launch launch;
  launch.env = {"QLN_LOCK_WAIT=20"};
  launch.watch = [&waiting](pid_t pid) {
    if (!WaitsOnTime(pid)) return false;  // a run waiting for the lock sleeps between tries
    ++waiting;
    return true;
  };
  // Each run's screen in a file of its own: the two write their transcripts at about the same time.
  Launch launchFirst = launch, launchSecond = launch;
  launchFirst.standardOutput = "first.out";
  launchSecond.standardOutput = "second.out";
  Outcome first, second;
  std::thread other([&] { first = StartWithFiles(launchFirst); });
  std::thread another([&] { second = StartWithFiles(launchSecond); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waiting < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(held);
  other.join();
  another.join();
  first.out = Read("first.out");
  second.out = Read("second.out");
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(NewMessageFiles(before), std::vector<std::string>{"c/net/2.msg"});
  const bool firstWrote = first.out.find("Msg Created : C:\\NET\\2.MSG") != std::string::npos;
  const bool secondWrote = second.out.find("Msg Created : C:\\NET\\2.MSG") != std::string::npos;
  EXPECT_NE(firstWrote, secondWrote) << first.out << second.out;

  Outcome later = StartWithFiles(Launch{});  // no other run: the destination is due again
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(NewMessageFiles(before), (std::vector<std::string>{"c/net/2.msg", "c/net/3.msg"}));
  ExpectNothingLost(before);
}

// --- Signals --------------------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  bool atPause;  ///< at the listing pause of an interactive run, else during the scan
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }


class Interrupted : public FaultSystem, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, EndsThroughTheExitPathWithTheSignalsStatus) {
  const SignalCase& c = GetParam();
  Config config;
  Launch launch;
  launch.holdInputOpen = true;
  launch.timeoutSeconds = 30;
  Write("c/files/f.zip", "12345");
  Message m;
  m.subject = "C:\\FILES\\F.ZIP";
  m.attributes = kFileLocal;
  if (c.atPause) {
    // Forty named destinations with a file each: more rows than one screen holds.
    std::vector<std::string> names;
    for (int n = 1; n <= 40; ++n) {
      m.toNode = static_cast<std::uint16_t>(n);
      Write("c/net/" + std::to_string(n) + ".msg", m.Bytes());
      names.push_back("2:280/" + std::to_string(n) + ".0 Node " + std::to_string(n));
    }
    Write("c/sys/NAMES.QLN", CrLf(names));
    config.reportBaseName = "";
    launch.watch = [sig = c.signal](pid_t pid) {
      if (!WaitsOnInput(pid)) return false;  // the pause waits for a key
      kill(pid, sig);
      return true;
    };
  } else {
    // The signal comes from a command that the fault shim runs before each write of the run
    // log, which the log makes whenever its buffer is full: before the first write after the
    // log holds a message of the scan, so part way through the scan however fast it is. Later
    // writes send nothing.
    for (int n = 1; n <= 3000; ++n) {
      m.toNode = static_cast<std::uint16_t>(n % 300);
      Write("c/net/" + std::to_string(n) + ".msg", m.Bytes());
    }
    const std::string sent = Path("signal.sent"), out = Path("c/out");
    launch.env =
        FaultShim("hold.rep", "run", 1,
                  "PATH=/usr/bin:/bin; [ -e '" + sent + "' ] || ! grep -qs ' + Accessed ' '" + out +
                      "'/.qln-hold.rep-* '" + out + "'/hold.rep || { : > '" + sent + "'; kill -" +
                      std::to_string(c.signal) + " $PPID; }");
  }
  Snapshot before = Holdings();

  Outcome o = Start(config, launch);
  ASSERT_FALSE(o.hung) << "the signal did not end the run";
  EXPECT_EQ(o.signal, 0) << "the program died of the signal instead of ending by itself";
  EXPECT_EQ(o.status, 128 + c.signal);
  EXPECT_TRUE(PlainTranscript(o.out));
  if (c.atPause) {
    // The prompt still stands: the key it waited for never came.
    EXPECT_TRUE(o.out.ends_with("\nContinue Y/n ?\n")) << o.out;
  } else {
    std::string log = Log();
    EXPECT_TRUE(log.ends_with("\r\n")) << "the log ends in the middle of a line";
    EXPECT_EQ(log.find("Runtime Error"), std::string::npos);
    EXPECT_EQ(Read("c/out/hold.asc").find(" Total "), std::string::npos) << "the scan had ended";
    EXPECT_NE(log.find(" + Accessed "), std::string::npos) << "the scan had not begun";
  }
  ExpectNothingLost(before);
}

INSTANTIATE_TEST_SUITE_P(Faults, Interrupted,
                         ::testing::Values(SignalCase{"InterruptDuringTheScan", SIGINT, false},
                                           SignalCase{"TerminateDuringTheScan", SIGTERM, false},
                                           SignalCase{"InterruptAtThePause", SIGINT, true},
                                           SignalCase{"TerminateAtThePause", SIGTERM, true},
                                           SignalCase{"QuitDuringTheScan", SIGQUIT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The same on a real terminal -----------------------------------------------------------------

/// Reads what the terminal shows until the process has ended and the terminal is quiet.
void Drain(int master, std::string& out, int waitMs) {
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST_F(FaultSystem, ATerminationAtThePauseOnATerminalGivesTheTerminalBackAndShowsNoRawSequence) {
  Write("c/files/f.zip", "12345");
  Message m;
  m.subject = "C:\\FILES\\F.ZIP";
  m.attributes = kFileLocal;
  std::vector<std::string> names;
  for (int n = 1; n <= 40; ++n) {
    m.toNode = static_cast<std::uint16_t>(n);
    Write("c/net/" + std::to_string(n) + ".msg", m.Bytes());
    names.push_back("2:280/" + std::to_string(n) + ".0 Node\x1b]0;owned\x07\x1b[6n" +
                    std::to_string(n));
  }
  Write("c/sys/NAMES.QLN", CrLf(names));
  Config config;
  config.reportBaseName = "";
  Write("QLN.CFG", config.Text());
  Snapshot before = Holdings();

  termios modes{};
  cfmakeraw(&modes);
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  modes.c_cflag |= CS8 | CREAD;
  winsize size{25, 80, 0, 0};
  int master = -1;
  std::string home = root_;
  pid_t pid = forkpty(&master, nullptr, &modes, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(home.c_str()) != 0) _exit(127);
    std::string path = "PATH=" + home + "/bin", drive = "QLN_DRIVE_C=" + home + "/c";
    std::string threads = ThreadsSetting();
    char* envp[] = {path.data(),
                    drive.data(),
                    const_cast<char*>("QLN=C:\\SYS"),
                    const_cast<char*>("TERM=xterm"),
                    threads.empty() ? nullptr : threads.data(),
                    nullptr};
    char* argv[] = {const_cast<char*>(QLN_BINARY), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  // The modes the terminal was opened with: read back from it here, they could already be the
  // program's own.
  const termios startModes = modes;

  // The pause is reached when the program waits for a key with its first screen drawn.
  std::string shown;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         (shown.find("Continue Y/n ?") == std::string::npos || !WaitsOnInput(pid)))
    Drain(master, shown, 20);
  ASSERT_NE(shown.find("Continue Y/n ?"), std::string::npos) << shown;
  termios pauseModes{};
  tcgetattr(master, &pauseModes);
  EXPECT_EQ(pauseModes.c_lflag & ECHO, 0u) << "the program did not take the terminal";

  kill(pid, SIGTERM);
  int status = 0;
  // Ten seconds by the clock: a terminal that reports its hang-up ends each drain at once.
  bool ended = false;
  const auto ending = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < ending) {
    Drain(master, shown, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the run did not end on the signal";
  }
  Drain(master, shown, 50);
  termios endModes{};
  ASSERT_EQ(tcgetattr(master, &endModes), 0);
  close(master);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const tcflag_t lflags = ECHO | ICANON | ISIG | IEXTEN;
  EXPECT_EQ(endModes.c_lflag & lflags, startModes.c_lflag & lflags);
  EXPECT_EQ(endModes.c_iflag & (ICRNL | IXON), startModes.c_iflag & (ICRNL | IXON));
  EXPECT_NE(shown.rfind("\x1b[?25h"), std::string::npos) << "the cursor was left hidden";
  EXPECT_EQ(shown.find("\x1b]0;"), std::string::npos) << "a title sequence reached the terminal";
  EXPECT_EQ(shown.find("\x1b[6n"), std::string::npos) << "a status request reached the terminal";
  ExpectNothingLost(before);
}

}  // namespace
}  // namespace qln::e2e
