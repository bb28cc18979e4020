// The notification writer: message files byte for byte, the free-number search and the failures.
#include "msgbase/writer.h"
#include "msgbase/free_number.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "dosfs/dostest.h"
#include "msgbase/header.h"
#include "pc/codepage.h"
#include "pc/screen.h"
#include "report/run_state.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

namespace fs = std::filesystem;

// Drive C: is the test's scratch directory; the netmail directory is C:\NET.
class WriterTest : public test_support::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs::create_directories(dir_ / "net");
  }

  /// The run's file layer and clock.
  Machine& machine() { return run_->console.machine; }
  static std::string Dir() { return "C:\\NET"; }
  // A file of the netmail directory as the host has it (new files get lower-case names).
  fs::path Host(const std::string& name) const { return dir_ / "net" / name; }
  std::string ReadNet(const std::string& name) const { return Read("net/" + name); }
  void PutNet(const std::string& name, const std::string& bytes) { Put("net/" + name, bytes); }

  NotificationValues Values(const std::string& file) const {
    NotificationValues v;
    v.path = Text(Dir() + "\\" + file);
    v.fromName = "Hold Report";
    v.toName = "Sysop";
    v.subject = "Files waiting";
    v.destination = NodeAddress{2, 280, 5, 0};
    v.origin = NodeAddress{2, 280, 1, 0};
    v.attributes = 0x0181;
    v.productText = "QLN v" QLN_VERSION;
    v.waitingBytes = 1234567;
    v.waitingDays = 12;
    v.nodeText = "2:280/5.0";
    v.nameText = "Point Five";
    v.separator = ".";
    return v;
  }

  // Writes and returns the bytes behind the header, checking the path given back.
  std::string WriteText(const NotificationValues& v, const std::string& file) {
    Text written;
    EXPECT_EQ(WriteNotification(machine().fs, machine().clock, v, written), 0);
    EXPECT_EQ(written.view(), Dir() + "\\" + file);
    std::string bytes = ReadNet(Lower(file));
    EXPECT_GE(bytes.size(), kHeaderSize);
    return bytes.size() < kHeaderSize ? std::string() : bytes.substr(kHeaderSize);
  }

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
};

const std::string kPid = std::string("\x01PID: QLN v" QLN_VERSION " \r\n");
const std::string kEnd = std::string("\r\n\0", 3);

TEST_F(WriterTest, HeaderIsLaidOutByteForByte) {
  Text written;
  NotificationValues v = Values("1.MSG");
  v.fromName = std::string(40, 'F');  // cut to 35
  v.destination = NodeAddress{2, 0x1234, 0xBEEF, 3};
  v.origin = NodeAddress{2, 0x0102, 0x0A0B, 7};
  ASSERT_EQ(WriteNotification(machine().fs, machine().clock, v, written), 0);
  std::string bytes = ReadNet("1.msg");
  ASSERT_GE(bytes.size(), kHeaderSize);

  std::string want(kHeaderSize, '\0');
  want.replace(0, 35, std::string(35, 'F'));
  want.replace(36, 5, "Sysop");
  want.replace(72, 13, "Files waiting");
  want.replace(144, 19, "05 Jul 93  14:03:09");
  auto word = [&](std::size_t at, unsigned w) {
    want[at] = static_cast<char>(w & 0xFF);
    want[at + 1] = static_cast<char>(w >> 8);
  };
  word(166, 0xBEEF);  // toNode
  word(168, 0x0A0B);  // fromNode
  word(170, 1);       // cost
  word(172, 0x0102);  // fromNet
  word(174, 0x1234);  // toNet; zones and points stay 0
  word(186, 0x0181);  // attributes
  EXPECT_EQ(bytes.substr(0, kHeaderSize), want);
}

struct KludgeCase {
  const char* label;
  NodeAddress destination, origin;
  std::string flags, product;
  std::string text;  // everything behind the header
};

TEST_F(WriterTest, KludgeLinesInOrderAndUnderTheirConditions) {
  const KludgeCase cases[] = {
      {"same zone node",
       {2, 280, 5, 0},
       {2, 280, 1, 0},
       "",
       "QLN v" QLN_VERSION,
       "\x01INTL 2:280/5 2:280/1\r\n" + kPid + kEnd},
      {"zone 0 with a point",
       {0, 280, 5, 3},
       {2, 280, 1, 0},
       "",
       "QLN v" QLN_VERSION,
       "\x01TOPT 3\r\n" + kPid + kEnd},
      {"own point and flags",
       {2, 280, 5, 0},
       {2, 280, 1, 7},
       "DIR IMM",
       "QLN v" QLN_VERSION,
       "\x01INTL 2:280/5 2:280/1\r\n\x01" "FMPT 7\r\n" + kPid + "\x01" "FLAGS DIR IMM\r\n" + kEnd},
      {"other zone, own zone 0",
       {1, 2, 3, 4},
       {0, 280, 1, 0},
       "",
       "QLN v" QLN_VERSION,
       "\x01INTL 1:2/3 0:280/1\r\n\x01TOPT 4\r\n" + kPid + kEnd},
      {"unsigned words",
       {65535, 65535, 65535, 65535},
       {40000, 2, 3, 50000},
       "",
       "QLN v" QLN_VERSION,
       "\x01INTL 65535:65535/65535 40000:2/3\r\n\x01TOPT 65535\r\n\x01" "FMPT 50000\r\n" + kPid +
           kEnd},
      {"no product, no zone", {0, 280, 5, 0}, {0, 280, 1, 0}, "", "", kEnd},
      {"long flags cut to 79 with the line end",
       {0, 280, 5, 0},
       {0, 280, 1, 0},
       std::string(80, 'X'),
       "QLN v" QLN_VERSION,
       kPid + "\x01" "FLAGS " + std::string(70, 'X') + "\r\n" + kEnd},
  };
  int number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = std::to_string(number++) + ".MSG";
    NotificationValues v = Values(file);
    v.destination = c.destination;
    v.origin = c.origin;
    v.flagsText = c.flags;
    v.productText = c.product;
    EXPECT_EQ(WriteText(v, file), c.text);
  }
}

TEST_F(WriterTest, BodyFromTheTemplate) {
  const std::string lines[][2] = {
      {"Hello @NAME, @BYTES bytes wait for @NODE since @DAYS days.",
       "Hello Point Five, 1.234.567 bytes wait for 2:280/5.0 since 12 days."},
      {"Date: @DATE.", "Date: Mon 05-Jul-93"},
      {"@DATE", "Mon 05-Jul-93"},
      {"@date@Days", "Mon 05-Jul-93Days"},  // the sixth character goes even when it is "@"
      {"@bytes and @BYTES", "1.234.567 and @BYTES"},
      {"@Name is @NAME", "Point Five is @NAME"},
      {"", ""},
      {std::string("a\0b@DAYS", 8), "ab12"},
      {std::string(100, 'x'), std::string(79, 'x')},
      {"@NAME" + std::string(70, 'y'), "Point Five" + std::string(69, 'y')},
  };
  std::string tpl, want;
  for (const auto& l : lines) {
    tpl += l[0] + "\r\n";
    want += l[1] + "\r\n";
  }
  Put("notify.tpl", tpl + "\x1a" "after the end of file\r\n");
  NotificationValues v = Values("1.MSG");
  v.destination = NodeAddress{0, 280, 5, 0};
  v.origin = NodeAddress{0, 280, 1, 0};
  v.productText = "";
  v.templatePath = "C:\\NOTIFY.TPL";
  EXPECT_EQ(WriteText(v, "1.MSG"), want + kEnd);

  // A template that cannot be opened leaves the body empty.
  v = Values("2.MSG");
  v.templatePath = "C:\\MISSING.TPL";
  EXPECT_EQ(WriteText(v, "2.MSG"), "\x01INTL 2:280/5 2:280/1\r\n" + kPid + kEnd);
}

// A template in UTF-8 is converted line by line to the notifications' code page (CP437 unless
// another is given), before the line is cut at 80 and its placeholders are filled, "?" for what
// the page lacks; a CHRS kludge after the PID line names the page. A template in CP437 (which
// need not decode as UTF-8) and one of ASCII only stay byte for byte, without the kludge.
TEST_F(WriterTest, AUtf8TemplateIsWrittenInTheCodePageAndSaysSo) {
  const std::string umlauts =
      "Gr\xC3\xBC\xC3\x9F"  // Grüß, six bytes, four characters
      " @NAME, 5 \xE2\x82\xAC";
  // 76 characters of 2 bytes each and a placeholder: cut at 80 characters (not bytes) before
  // the placeholder is looked for, written with 79.
  std::string wide;
  for (int i = 0; i < 76; ++i) wide += "\xC3\xA9";
  Put("utf8.tpl", "\xEF\xBB\xBF" + umlauts + "\r\n" + wide + "@DAYS\r\n");
  Put("cp437.tpl", "Gr\x81\xE1 @NAME\r\n");
  Put("ascii.tpl", "Hello @NAME\r\n");
  const std::string intl = "\x01INTL 2:280/5 2:280/1\r\n";
  struct Case {
    const char* file;
    int codePage;  ///< 0: none given (437)
    std::string after;
  } cases[] = {
      {"C:\\UTF8.TPL", 0,
       intl + kPid + "\x01" "CHRS: CP437 2\r\nGr\x81\xE1 Point Five, 5 ?\r\n" +
           std::string(76, '\x82') + "@DA\r\n" + kEnd},
      {"C:\\UTF8.TPL", 850,
       intl + kPid + "\x01" "CHRS: CP850 2\r\nGr\x81\xE1 Point Five, 5 ?\r\n" +
           std::string(76, '\x82') + "@DA\r\n" + kEnd},
      {"C:\\CP437.TPL", 0, intl + kPid + "Gr\x81\xE1 Point Five\r\n" + kEnd},
      {"C:\\ASCII.TPL", 0, intl + kPid + "Hello Point Five\r\n" + kEnd},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FontGlyphs page;
    if (c.codePage != 0) {
      ASSERT_TRUE(LoadCodePage(page, c.codePage));
    }
    const std::string file = std::to_string(n++) + ".MSG";
    NotificationValues v = Values(file);
    v.templatePath = Text(c.file);
    v.codePage = c.codePage != 0 ? &page : nullptr;
    EXPECT_EQ(WriteText(v, file), c.after);
  }
  EXPECT_TRUE(TemplateIsUtf8(machine().fs, "C:\\UTF8.TPL"));
  EXPECT_FALSE(TemplateIsUtf8(machine().fs, "C:\\CP437.TPL"));
  EXPECT_FALSE(TemplateIsUtf8(machine().fs, "C:\\MISSING.TPL"));
}

TEST_F(WriterTest, BodyGroupsWithTheSeparatorAndWithoutOne) {
  Put("t.tpl", "@BYTES/@DAYS\r\n");
  NotificationValues v = Values("1.MSG");
  v.destination = NodeAddress{0, 280, 5, 0};
  v.productText = "";
  v.templatePath = "C:\\T.TPL";
  v.waitingBytes = 3000000000LL;
  v.waitingDays = -1234;
  v.separator = ",";
  EXPECT_EQ(WriteText(v, "1.MSG"), "3,000,000,000/-1,234\r\n" + kEnd);
  v.path = Text(Dir() + "\\2.MSG");
  v.separator = "";
  EXPECT_EQ(WriteText(v, "2.MSG"), "3000000000/-1234\r\n" + kEnd);
}

TEST_F(WriterTest, FreeNumberSearch) {
  for (const char* f : {"1.MSG", "2.msg", "4.Msg", "5.MSG"}) PutNet(f, "x");
  fs::create_directory(Host("6.MSG"));  // cannot be opened for reading: skipped
  Text path;
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 1, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\3.MSG");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir() + "\\", 4, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\7.MSG");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 0, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\0.MSG");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 65535, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\65535.MSG");

  // Every number from the first up to 65535 taken: the search goes on from 2.
  PutNet("65534.msg", "x");
  PutNet("65535.msg", "x");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 65534, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\3.MSG");

  // A missing directory stops the search at once.
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir() + "\\NOSUCH", 1, path), 3);
}

// Far into a full directory the search goes by its listing; the answer stays the one that
// probing every number gives.
TEST_F(WriterTest, FreeNumberFarIntoAFullDirectory) {
  for (int n = 1; n <= 60; ++n) {
    if (n == 25 || n == 33 || n == 47) continue;
    PutNet(std::to_string(n) + (n % 2 ? ".msg" : ".MSG"), "x");
  }
  fs::create_directory(Host("25.msg"));  // not a file, but no number to take either
  PutNet("033.msg", "x");                // another name than 33.MSG
  Text path;
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 1, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\33.MSG");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 34, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\47.MSG");
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 48, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\61.MSG");
}

// A directory that cannot be listed has each number probed in turn.
TEST_F(WriterTest, FreeNumberInADirectoryThatCannotBeListed) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  for (const char* f : {"1.MSG", "2.MSG", "4.MSG"}) PutNet(f, "x");
  fs::permissions(dir_ / "net", fs::perms::owner_write | fs::perms::owner_exec);
  Text path;
  int first = NextFreeMessageName(machine().fs, Dir(), 1, path);
  Text second;
  int next = NextFreeMessageName(machine().fs, Dir(), 4, second);
  fs::permissions(dir_ / "net", fs::perms::owner_all);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(path.view(), Dir() + "\\3.MSG");
  EXPECT_EQ(next, 0);
  EXPECT_EQ(second.view(), Dir() + "\\5.MSG");
}

TEST_F(WriterTest, SuccessiveNotificationsTakeSuccessiveNumbers) {
  PutNet("2.msg", "x");
  for (const char* want : {"3.MSG", "4.MSG"}) {
    Text path;
    ASSERT_EQ(NextFreeMessageName(machine().fs, Dir(), 2, path), 0);
    NotificationValues v = Values("unused");
    v.path = path;
    Text written;
    ASSERT_EQ(WriteNotification(machine().fs, machine().clock, v, written), 0);
    EXPECT_EQ(written.view(), Dir() + "\\" + want);
  }
  EXPECT_TRUE(fs::exists(Host("3.msg")));
  EXPECT_TRUE(fs::exists(Host("4.msg")));
}

TEST_F(WriterTest, NumberTakenBetweenProbeAndCreateIsLeftAlone) {
  Text path;
  ASSERT_EQ(NextFreeMessageName(machine().fs, Dir(), 1, path), 0);
  ASSERT_EQ(path.view(), Dir() + "\\1.MSG");
  // Another program writes 1.msg and 2.MSG before the notification is created.
  PutNet("1.msg", "tossed mail");
  PutNet("2.MSG", "more mail");
  NotificationValues v = Values("1.MSG");
  Text written;
  ASSERT_EQ(WriteNotification(machine().fs, machine().clock, v, written), 0);
  EXPECT_EQ(written.view(), Dir() + "\\3.MSG");
  EXPECT_EQ(ReadNet("1.msg"), "tossed mail");
  EXPECT_EQ(ReadNet("2.MSG"), "more mail");
  EXPECT_GT(ReadNet("3.msg").size(), kHeaderSize);

  // No number left behind the taken one: the search goes on from 2.
  PutNet("65535.msg", "mail");
  v = Values("65535.MSG");
  ASSERT_EQ(WriteNotification(machine().fs, machine().clock, v, written), 0);
  EXPECT_EQ(written.view(), Dir() + "\\4.MSG");
  EXPECT_EQ(ReadNet("65535.msg"), "mail");
}

// A tosser's high-water mark in 1.MSG (the reply-to word): the search starts above it and never
// goes below it, since a message there would never be exported; without a mark it goes round
// from 2, and only when every number is taken does it end with error 80.
TEST_F(WriterTest, FreeNumberAboveTheHighWaterMarkAndRoundPast65535) {
  struct Case {
    const char* label;
    std::uint32_t mark;  // 0: a 1.MSG without a mark; other values are the reply-to word
    std::uint16_t first;
    int status;
    const char* want;
  } cases[] = {
      {"no mark", 0, 2, 0, "3.MSG"},
      {"mark above the first number", 40, 2, 0, "41.MSG"},
      {"mark below the first number", 40, 50, 0, "50.MSG"},
      {"mark on a taken number", 9, 2, 0, "11.MSG"},
      {"round past 65535 to 2", 0, 65535, 0, "3.MSG"},
      {"round past 65535 stays above the mark", 40, 65535, 0, "41.MSG"},
      {"mark at 65535: nothing can be exported", 65535, 2, 80, ""},
  };
  for (const char* f : {"2.msg", "10.msg", "65535.msg"}) PutNet(f, "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MessageHeader h;
    h.replyTo = static_cast<std::uint16_t>(c.mark);
    std::uint8_t bytes[kHeaderSize];
    EncodeHeader(h, bytes);
    PutNet("1.msg", std::string(reinterpret_cast<const char*>(bytes), kHeaderSize));
    Text path = "unchanged";
    EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), c.first, path), c.status);
    EXPECT_EQ(path.view(), c.status == 0 ? Dir() + "\\" + c.want : "unchanged");
  }
  PutNet("1.msg", "no header, no mark");
  Text path;
  EXPECT_EQ(NextFreeMessageName(machine().fs, Dir(), 2, path), 0);
  EXPECT_EQ(path.view(), Dir() + "\\3.MSG");
}

// The search among the numbers taken, up to every one of them taken.
TEST(FreeNumber, TheSearchTakesTheFirstNumberNotTakenInItsOrder) {
  auto allBut = [](std::initializer_list<std::uint32_t> free) {
    MessageNumberSet taken;
    for (std::uint32_t n = 1; n <= kLastMessageNumber; ++n) AddNumber(taken, n);
    for (std::uint32_t n : free) RemoveNumber(taken, n);
    return taken;
  };
  struct Case {
    const char* label;
    MessageNumberSet taken;
    std::uint32_t first;
    std::uint32_t mark;
    long want;
  } cases[] = {
      {"every number taken", allBut({}), 2, 0, -1},
      {"only 1.MSG free: never taken", allBut({1}), 2, 0, -1},
      {"one free number above the first", allBut({300}), 2, 0, 300},
      {"one free number below the first: round past 65535", allBut({300}), 301, 0, 300},
      {"the free number at the first", allBut({300}), 300, 0, 300},
      {"65535 free", allBut({65535}), 65535, 0, 65535},
      {"the free number below the mark", allBut({300}), 2, 300, -1},
      {"the free number above the mark", allBut({301}), 2, 300, 301},
      {"the free number above the mark, round past 65535", allBut({301}), 400, 300, 301},
      {"a mark at 65535", allBut({5}), 2, 65535, -1},
      {"nothing taken", MessageNumberSet{}, 2, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstFreeMessageNumber(c.taken, c.first, c.mark), c.want) << c.label;
}

// A full disk: the write that fails removes the partial message before the run ends. The message
// goes to the host in one write each for the header, the INTL and PID lines, the two template
// lines and the closing CR LF NUL; the temporary file it is written under is gone too.
TEST_F(WriterTest, FailedWriteLeavesNoPartialMessage) {
  Put("t.tpl", std::string(70, 'b') + "\r\n" + std::string(70, 'c') + "\r\n");
  struct Case {
    const char* label;
    int write;  // the write of the message that fails
  } cases[] = {{"header", 1}, {"kludge", 2}, {"body", 4}, {"final NUL", 6}};
  int number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = std::to_string(number++) + ".MSG";
    NotificationValues v = Values(file);
    v.templatePath = "C:\\T.TPL";
    dosTest_.faults = {{DosCall::kWrite, "/net/.qln-", c.write, kDiskWrite}};
    Text written;
    std::optional<FatalError> fatal = test_support::CaughtFatal(
        [&] { WriteNotification(machine().fs, machine().clock, v, written); });
    EXPECT_EQ(fatal ? fatal->number : -1, 101);
    EXPECT_EQ(dosTest_.faults[0].seen, c.write);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_ / "net"))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "written: " << c.write;
  }
}

}  // namespace
}  // namespace qln
