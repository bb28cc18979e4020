// The message reader: line slots, kludge values, attribute names and reading a message file.
#include "msgbase/reader.h"
#include "dosfs/doserror.h"
#include "dosfs/doslist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/message_read.h"
#include "tests/support/stored_message.h"
#include "tests/support/temp_dir.h"

namespace qln {
namespace {

struct SlotCase {
  const char* what;
  std::string text;  // the message text from offset 190
  int current;       // the current slot at the end
  std::int32_t zone;
  std::int32_t point;
  std::vector<std::pair<int, std::string>> slots;  // slots to check
};

std::string Lines(int count, int intlAt) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O3 sees an overlapping copy in "L" + a temporary string, which cannot overlap
// (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    s += (i == intlAt ? std::string("\x01INTL 5:1/1 2:280/1") : "L" + std::to_string(i)) + "\r";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  return s;
}

TEST(ReaderSlots, SplitsLinesAndEvaluatesKludges) {
  const std::vector<SlotCase> cases = {
      {"no text", std::string(), 1, 2, 0, {{1, ""}}},
      {"a leading NUL is examined, not the end",
       std::string("\0\x01INTL 1:105/42 2:280/1\r", 24),
       2,
       1,
       0,
       {{1, "\x01INTL 1:105/42 2:280/1"}, {2, ""}}},
      {"zone, point, text",
       "\x01INTL 3:634/384 2:280/1\r\x01TOPT 7\rHello\r",
       4,
       3,
       7,
       {{3, "Hello"}, {4, ""}}},
      {"runs of blanks separate words", "\x01TOPT  7\r", 2, 2, 7, {}},
      {"kludge names compare case included", "\x01intl 3:634/384 2:280/1\r", 2, 2, 0, {}},
      {"no colon gives zone 0", "\x01INTL 3\r", 2, 0, 0, {}},
      {"a later kludge wins", "\x01TOPT 7\r\x01TOPT 9\r", 3, 2, 9, {}},
      {"not a number gives 0", "\x01TOPT x\r\x01INTL a:1/1 2:2/2\r", 3, 0, 0, {}},
      {"the text ends at a NUL",
       std::string("A\rB\0\x01TOPT 7\r", 12),
       2,
       2,
       0,
       {{1, "A"}, {2, "B"}}},
      {"line feeds are dropped and start no line", "a\nb\r\nc", 2, 2, 0, {{1, "ab"}, {2, "c"}}},
      {"line feeds inside kludge lines are dropped",
       "\x01TO\nPT 7\r\x01IN\n\nTL 3:1/1 2:2/2",
       2,
       3,
       7,
       {{1, "\x01TOPT 7"}}},
      {"a 100-character line takes two slots",
       std::string(100, 'x') + "\r",
       3,
       2,
       0,
       {{1, std::string(79, 'x')}, {2, std::string(21, 'x')}, {3, ""}}},
      {"12 lines: the 12th in slot 6, examined",
       Lines(12, 12),
       7,
       5,
       0,
       {{6, "\x01INTL 5:1/1 2:280/1"}, {4, "L4"}, {5, "L11"}}},
      {"14 lines: slot 10 holds line 10 but is not examined",
       Lines(14, 10),
       9,
       2,
       0,
       {{8, "L14"}, {10, "\x01INTL 5:1/1 2:280/1"}, {9, ""}}},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> buffer(kReadBufferSize - 190, 0);
    std::copy(c.text.begin(), c.text.end(), buffer.begin());
    LineSlots slots;
    SplitIntoSlots(buffer.data(), buffer.size(), slots);
    MessageRoute m;
    m.kludgeZone = 99;
    m.kludgePoint = 99;
    EvaluateKludges(slots, m);
    EXPECT_EQ(slots.current, c.current);
    EXPECT_EQ(m.kludgeZone, c.zone);
    EXPECT_EQ(m.kludgePoint, c.point);
    for (const auto& [n, want] : c.slots) EXPECT_EQ(SlotText(slots, n).str(), want) << "slot " << n;
  }
}

/// What every slot holds and which is current, by the plain rule applied byte by byte.
struct PlainSplit {
  std::string slot[kLineSlots + 1];
  int current = 1;
};

PlainSplit SplitPlainly(const std::string& text) {
  PlainSplit p;
  std::size_t end = text.size();
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] == '\0') {
      end = i;
      break;
    }
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c == '\r' || p.slot[p.current].size() == 79) {
      p.current = p.current == kLineSlots ? 5 : p.current + 1;
      p.slot[p.current].clear();
    }
    if (c != '\r' && c != '\n' && c != '\0') p.slot[p.current] += c;
  }
  return p;
}

TEST(ReaderSlots, GeneratedTextsSplitAsByThePlainRule) {
  // Runs of characters of lengths about the slot's width, between CRs, or between CRs, LFs, CR LF
  // pairs and runs of LFs; now and then a NUL first or inside; texts of all lengths, so that the
  // special bytes fall at every place of the blocks the split looks at together. One set of slots
  // for all, as a fetching thread reuses its own.
  std::mt19937 random(20270103);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::size_t runLengths[] = {0,  1,  2,  15, 16,  17,  40,  77,
                                    78, 79, 80, 81, 157, 158, 159, 300};
  const char* const between[] = {"\r", "\n", "\r\n", "\n\r", "\n\n\n", "\r\r"};
  auto slots = std::make_unique<LineSlots>();
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const bool lineFeeds = below(2) == 0;  // else CRs alone, as most texts are
    if (below(10) == 0) text += '\0';
    const std::size_t pieces = below(40);
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::size_t length = runLengths[below(std::size(runLengths))] + below(3);
      for (std::size_t k = 0; k < length; ++k) text += static_cast<char>(k == 0 ? 1 : 'a' + k % 26);
      text += lineFeeds ? between[below(std::size(between))] : "\r";
      if (below(60) == 0) text += '\0';
    }
    text.resize(text.size() + below(20), 'z');
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " bytes");
    const PlainSplit want = SplitPlainly(text);
    SplitIntoSlots(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), *slots);
    ASSERT_EQ(slots->current, want.current);
    for (int s = 1; s <= kLineSlots; ++s) ASSERT_EQ(SlotText(*slots, s).str(), want.slot[s]) << s;
  }
}

TEST(ReaderSlots, TextWithoutNulEndsAtTheBufferEnd) {
  // 200 bytes of text, no NUL: split every 79 characters, nothing read beyond the size.
  std::vector<std::uint8_t> text(200, 'y');
  LineSlots slots;
  SplitIntoSlots(text.data(), text.size(), slots);
  EXPECT_EQ(slots.current, 3);
  EXPECT_EQ(SlotText(slots, 3).str(), std::string(42, 'y'));
}

TEST(ReaderAttributes, NamesInBitOrderAndTheSentBit) {
  EXPECT_EQ(AttributeText(0).str(), "");
  EXPECT_EQ(AttributeText(0x0181).str(), "Pvt Kill/Sent Local ");
  EXPECT_EQ(AttributeText(0xFFFF).str(),
            "Pvt Crash Recv Sent File Intransit Orphan Kill/Sent Local Hold --- Freq RRQ IRR "
            "AUD FUP ");
  EXPECT_TRUE(IsSent(0x0008));
  EXPECT_TRUE(IsSent(0x0018));
  EXPECT_FALSE(IsSent(0xFFF7));
}

/// What the reader is given: the console it writes to and its own records.
struct ReaderRecords {
  Console console;
  MessageReader reader;
};

class ReadMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    run_ = std::make_unique<ReaderRecords>();
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // Reads the entry name of the directory, held open as a scan holds it, as the message at the
  // DOS path of the directory and the name in capitals.
  int Read(const std::string& name) {
    DosDirectory dir;
    std::vector<std::string> names;
    EXPECT_EQ(DosListDirectory(run_->console.machine.fs, dir_, "*.MSG", dir, names), kOk);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ReadStoredMessage(run_->console, run_->reader, dir_ + "\\" + upper, dir, name);
  }

  test_support::TempDir tmp_{"reader"};  ///< removed after the test
  std::string dir_ = tmp_.path.string();
  std::unique_ptr<ReaderRecords> run_;  ///< large: on the heap
};

// A header with a stray byte behind each text field's NUL, as some tossers leave them.
std::string HeaderWithStrayBytes() {
  test_support::StoredMessage m;
  m.to = "";
  m.subject = "A.ZIP B.ZIP";
  m.toNode = 5;
  m.attributes = 0x11;  // Pvt File
  m.fromNode = 0;
  m.fromNet = 0;
  std::string h = m.Header();
  h.replace(6, 3, "XyZ");  // behind "Sysop" and its NUL
  h[90] = 'Q';             // behind the subject's NUL
  h[164] = 'W';            // timesRead, not part of the date text
  return h;
}

TEST_F(ReadMessage, HeaderFieldsEndAtTheirFirstNul) {
  WriteFile("7.msg", HeaderWithStrayBytes() + "\x01INTL 1:105/42 2:280/1\r\x01TOPT 3\rHi\r");
  ASSERT_EQ(Read("7.msg"), 0);
  const MessageSummary& m = run_->reader.summary;
  EXPECT_EQ(m.fromName.str(), "Sysop");
  EXPECT_EQ(m.subject.str(), "A.ZIP B.ZIP");
  EXPECT_EQ(m.dateText.str(), "21 Dec 26  10:00:00");
  EXPECT_EQ(m.route.toNode, 5);
  EXPECT_EQ(m.route.toNet, 280);
  EXPECT_EQ(m.route.attributes, 0x11);
  EXPECT_EQ(m.route.kludgeZone, 1);
  EXPECT_EQ(m.route.kludgePoint, 3);
}

TEST_F(ReadMessage, OnlyTheFirst24190BytesAreRead) {
  // A TOPT line behind byte 24,190 would land in the current slot, which is always examined;
  // it is never seen because the read stops there.
  std::string text(kReadBufferSize - 190, 'a');
  for (std::size_t i = 70; i < text.size(); i += 71) text[i] = '\r';
  WriteFile("1.MSG", HeaderWithStrayBytes() + text + "\r\x01TOPT 9");
  ASSERT_EQ(Read("1.MSG"), 0);
  EXPECT_EQ(run_->reader.summary.route.kludgePoint, 0);
}

TEST_F(ReadMessage, AShortMessageSeesNothingOfTheLongerOneBefore) {
  WriteFile("1.MSG", HeaderWithStrayBytes() + std::string(500, 'a') + "\r\x01TOPT 9");
  ASSERT_EQ(Read("1.MSG"), 0);
  EXPECT_EQ(run_->reader.summary.route.kludgePoint, 9);
  std::string bare(190, '\0');
  bare.replace(0, 3, "Bob");
  WriteFile("2.MSG", bare);
  ASSERT_EQ(Read("2.MSG"), 0);
  EXPECT_EQ(run_->reader.summary.fromName.str(), "Bob");
  EXPECT_EQ(run_->reader.summary.subject.str(), "");
  EXPECT_EQ(run_->reader.summary.route.kludgePoint, 0);
  EXPECT_EQ(run_->reader.slots.current, 1);
  EXPECT_EQ(SlotText(run_->reader.slots, 1).str(), "");
}

TEST_F(ReadMessage, AFailedOpenReturnsItsErrorAndKeepsTheSummary) {
  WriteFile("1.MSG", HeaderWithStrayBytes());
  ASSERT_EQ(Read("1.MSG"), 0);
  EXPECT_EQ(Read("2.MSG"), 2);
  ASSERT_EQ(::mkdir((dir_ + "/3.MSG").c_str(), 0777), 0);
  EXPECT_EQ(Read("3.MSG"), 5);
  ASSERT_EQ(::mkfifo((dir_ + "/4.MSG").c_str(), 0666), 0);
  EXPECT_EQ(Read("4.MSG"), 5);  // and does not block
  ASSERT_EQ(::symlink("1.MSG", (dir_ + "/5.MSG").c_str()), 0);
  EXPECT_EQ(Read("5.MSG"), 5);  // never read through a link
  EXPECT_EQ(run_->reader.summary.fromName.str(), "Sysop");
  EXPECT_EQ(run_->reader.summary.route.toNet, 280);
}

}  // namespace
}  // namespace qln
