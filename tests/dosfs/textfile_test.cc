// Reading text files the DOS way, and the clock.
#include "dosfs/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include "host/clock.h"

namespace qln {
namespace {

namespace stdfs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string Put(const std::string& content) {
    stdfs::path file = dir_ / "t.txt";
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

  std::vector<std::string> Lines(const std::string& content, std::size_t width) {
    TextReader r;
    EXPECT_EQ(OpenText(fs_, Put(content), r), kOk);
    std::vector<std::string> lines;
    Text line;
    while (TextReadLine(r, line, width)) lines.push_back(line.str());
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(CloseText(r), kOk);
    return lines;
  }

  test_support::TempDir tmp_{"textfile"};  ///< removed after the test
  stdfs::path dir_ = tmp_.path;
  DosFs fs_;
};

TEST_F(TextFileTest, LineEndsEndOfFileAndCutting) {
  std::string longLine(300, 'x');
  std::string acrossBuffers = std::string(4095, 'y') + "\r\nz";  // CR ends one read, LF begins the next
  std::string longerThanBuffer = std::string(5000, 'w') + "\rv";
  struct Case {
    std::string content;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 255, {}},
      {"a\r\nb\r\n", 255, {"a", "b"}},
      {"a\rb", 255, {"a", "b"}},
      {"a\nb\r\nc", 255, {"a", "b", "c"}},  // a lone LF ends a line too
      {"a\n\nb\n", 255, {"a", "", "b"}},
      {"a\r\n\r\n\rb", 255, {"a", "", "", "b"}},
      {"a\r\r\n", 255, {"a", ""}},
      {"\n\r\n", 255, {"", ""}},
      {"a\n\r", 255, {"a", ""}},  // LF then CR: two line ends
      {"abcdef\nxy", 3, {"abc", "xy"}},
      {std::string("ab\x1a") + "cd\r\nef", 255, {"ab"}},  // 0x1A ends the file
      {"ab\r\n\x1a\r\n", 255, {"ab"}},
      {"\x1a", 255, {}},
      {"abcdef\r\nxy", 3, {"abc", "xy"}},  // the rest of a long line is skipped
      {longLine + "\r\nq", 255, {longLine.substr(0, 255), "q"}},
      {acrossBuffers, 255, {std::string(255, 'y'), "z"}},
      {longerThanBuffer, 4, {"wwww", "v"}},
      {std::string("\xe9\x00\xff", 3), 255, {std::string("\xe9\x00\xff", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.content, c.width), c.lines) << c.content.substr(0, 20);
  }
}

// A UTF-8 byte order mark before the first line is passed over and noted; anywhere else, or
// only part of one, it is text.
TEST_F(TextFileTest, AByteOrderMarkAtTheStartIsPassedOverAndNoted) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string content;
    std::vector<std::string> lines;
    bool noted;
  } cases[] = {
      {bom + "a\r\nb", {"a", "b"}, true},
      {bom, {}, true},
      {bom + "\r\n", {""}, true},
      {bom + bom + "a", {bom + "a"}, true},  // only the first is a mark
      {"a\r\n" + bom + "b", {"a", bom + "b"}, false},
      {"\xEF\xBB", {"\xEF\xBB"}, false},
      {"\xEF\xBBx", {"\xEF\xBBx"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Lines(c.content, 255), c.lines);
    TextReader r;
    ASSERT_EQ(OpenText(fs_, Put(c.content), r), kOk);
    EXPECT_FALSE(r.byteOrderMark);  // nothing is read before the first character is asked for
    TextPeekChar(r);
    EXPECT_EQ(r.byteOrderMark, c.noted);
    EXPECT_EQ(CloseText(r), kOk);
  }
}

TEST_F(TextFileTest, CharactersPeekAndSkip) {
  TextReader r;
  ASSERT_EQ(OpenText(fs_, Put("ab\r\ncd\rx\x1ay"), r), kOk);
  EXPECT_EQ(TextGetChar(r), 'a');
  EXPECT_EQ(TextPeekChar(r), 'b');
  EXPECT_EQ(TextPeekChar(r), 'b');
  TextSkipLine(r);
  EXPECT_EQ(TextGetChar(r), 'c');
  TextSkipLine(r);
  EXPECT_FALSE(TextAtEnd(r));
  EXPECT_EQ(TextGetChar(r), 'x');
  EXPECT_TRUE(TextAtEnd(r));
  EXPECT_EQ(TextGetChar(r), -1);
  EXPECT_EQ(TextPeekChar(r), -1);
  EXPECT_EQ(CloseText(r), kOk);
}

TEST_F(TextFileTest, OpenAndReadFailures) {
  TextReader r;
  EXPECT_EQ(OpenText(fs_, (dir_ / "missing.txt").string(), r), kFileNotFound);
  EXPECT_EQ(OpenText(fs_, (dir_ / "nodir/missing.txt").string(), r), kPathNotFound);

  // A descriptor that cannot be read from: the failure ends the file and is kept.
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  r.file.fd = fd;
  Text line;
  EXPECT_FALSE(TextReadLine(r, line));
  EXPECT_EQ(r.error, kAccessDenied);
  EXPECT_EQ(TextGetChar(r), -1);
  EXPECT_EQ(CloseText(r), kOk);
}

TEST(ClockTest, FixedAndLocalTime) {
  Clock fixed;
  fixed.fixed = true;
  fixed.fixedTime = LocalTime{2026, 12, 22, 10, 0, 0, 2};
  LocalTime t = Now(fixed);
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.day, 22);
  EXPECT_EQ(t.weekday, 2);

  // The weekday of the live clock belongs to its date (Sakamoto's rule, 0 = Sunday).
  LocalTime now = Now(Clock{});
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = now.year - (now.month < 3 ? 1 : 0);
  int weekday = (y + y / 4 - y / 100 + y / 400 + offsets[now.month - 1] + now.day) % 7;
  EXPECT_EQ(now.weekday, weekday);
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(MonotonicMs(), 0);
}

}  // namespace
}  // namespace qln
