/*
 * Writes bytes to a small Screen and compares the UTF-8 text that ScreenTranscript makes of it:
 * the rows in scrolledOff, then those on the screen, one line each. Empty rows at the very end are
 * dropped, while those between others stay. The last test takes the same text through EndDisplay,
 * which appends it to a string.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/display.h"
#include "pc/transcript.h"

namespace qln {
namespace {

using namespace std::string_literals;

std::unique_ptr<Screen> NewScreen(int rows, int columns = 80) {
  auto s = std::make_unique<Screen>();
  InitScreen(*s, rows, columns);
  // Without this the rows that leave the top would be missing from the transcript.
  s->keepScrolledOff = true;
  return s;
}

void Write(Screen& s, std::string_view bytes) {
  for (char c : bytes) PutChar(s, static_cast<std::uint8_t>(c));
}

TEST(Transcript, ScrolledRowsComeFirstThenTheScreenWithoutTrailingBlanks) {
  struct Case {
    const char* name;
    int rows;
    std::string written;
    std::string transcript;
  };
  // The s suffix keeps the NUL bytes, where a plain literal would end at the first. "b" is a
  // separate literal because \x00b would be read as one hex escape.
  const Case cases[] = {
      {"blank screen", 3, "", ""},
      {"trailing blanks and empty rows at the end", 5, "ab   \r\n\r\n  c \r\n", "ab\n\n  c\n"},
      {"scrolled rows in order", 3, "1\r\n2\r\n3\r\n4\r\n5", "1\n2\n3\n4\n5\n"},
      {"empty scrolled rows kept between others", 2, "1\r\n\r\n\r\n4\r\n", "1\n\n\n4\n"},
      {"empty rows at the end also among the scrolled ones", 2, "x\r\n\r\n\r\n\r\n", "x\n"},
      {"glyphs as UTF-8", 2, "\xC4\xC4\xC4 \x01\x19\xFE", "─── ☺↓■\n"},
      {"NUL shows as a blank and trails as one", 2, "a\x00" "b\x00\x00"s, "a b\n"},
  };
  for (const Case& c : cases) {
    auto s = NewScreen(c.rows);
    Write(*s, c.written);
    EXPECT_EQ(ScreenTranscript(*s), c.transcript) << c.name;
  }
}

TEST(Transcript, FullWidthRowsAndFortyColumns) {
  auto s = NewScreen(3);
  // Each full row wraps by itself, so no empty line comes between them, and the cursor reaches row
  // 3 without scrolling.
  Write(*s, std::string(80, '-') + std::string(80, '='));
  EXPECT_EQ(ScreenTranscript(*s), std::string(80, '-') + "\n" + std::string(80, '=') + "\n");

  // A row that scrolled off before the change to 40 columns keeps its whole width; the change
  // clears the screen.
  auto t = NewScreen(2);
  // The first line feed goes to row 2, and the second scrolls the w row off.
  Write(*t, std::string(60, 'w') + "\r\n\r\n");
  SetTextMode(*t, false);
  Write(*t, std::string(45, 'n'));
  EXPECT_EQ(ScreenTranscript(*t),
            std::string(60, 'w') + "\n" + std::string(40, 'n') + "\n" + std::string(5, 'n') + "\n");
}

TEST(Transcript, EndDisplayAppendsItOnceInTranscriptMode) {
  auto s = NewScreen(3);
  Write(*s, "one\r\ntwo");
  Display d;
  d.mode = DisplayMode::Transcript;
  // Set by hand, as the test goes straight to EndDisplay.
  d.started = true;
  std::string out = "before\n";
  EndDisplay(d, *s, &out);
  EndDisplay(d, *s, &out);  // the display has ended: nothing more
  EXPECT_EQ(out, "before\none\ntwo\n");
}

}  // namespace
}  // namespace qln
