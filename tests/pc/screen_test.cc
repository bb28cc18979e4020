/*
 * Checks the text screen model: writing with wrap and scroll, windows, line insertion and
 * deletion, clearing, text mode and the change counter. Tests drive the screen through its
 * functions, then read back cells, the cursor and the rows kept in scrolledOff. Cell reads and the
 * cursor fields use screen coordinates counted from 1, while GoTo, CursorColumn and CursorRow
 * count from the window's corner, so the two agree only while the window starts at 1,1.
 */
#include "pc/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <string>
#include <string_view>

#include "tests/support/screen_window.h"

namespace qln {
namespace {

/// The characters of a screen row without its trailing blanks.
std::string RowText(const Screen& s, int row) {
  std::string text;
  for (int col = 1; col <= s.columns; ++col) text += static_cast<char>(CellAt(s, col, row).ch);
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Rows in scrolledOff have left the screen and CellAt can't reach them, so this overload reads the
// cells of the row itself.
std::string RowText(const ScreenRow& r) {
  std::string text;
  for (const Cell& c : r) text += static_cast<char>(c.ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Goes through PutChar for each character, which makes it the reference that PutText is compared
// with below.
void Write(Screen& s, std::string_view text) {
  for (char c : text) PutChar(s, static_cast<std::uint8_t>(c));
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScreen(s, 5, 80); }
  Screen s;
};

TEST_F(ScreenTest, WritingWrapsAfterTheLastColumnAndUsesTheCurrentAttribute) {
  s.attr = 0x1E;
  Write(s, std::string(80, 'a') + "b");
  EXPECT_EQ(RowText(s, 1), std::string(80, 'a'));
  EXPECT_EQ(RowText(s, 2), "b");
  EXPECT_EQ(CellAt(s, 1, 2).attr, 0x1E);
  // The cell after the "b" was not written, so it still has the start attribute 7.
  EXPECT_EQ(CellAt(s, 2, 2).attr, 7);
  EXPECT_EQ(s.cursorCol, 2);
  EXPECT_EQ(s.cursorRow, 2);
}

// A run of text put at once leaves the screen exactly as the same characters put one by one:
// wrapping at the window's edge, scrolling, and a cursor that a narrowed window left outside.
TEST(ScreenText, ARunLeavesTheScreenAsCharacterByCharacterWould) {
  struct Case {
    int left, top, right, bottom, col, row;
    std::size_t length;
  };
  // The second case puts 11 characters in columns 70 to 80 and 19 on the next row. The third fills
  // the bottom row five times, scrolling each time. The fourth scrolls a window 10 wide and 3
  // high, the fifth starts right of its window, the seventh has a window one column wide and the
  // last writes nothing.
  const Case cases[] = {{1, 1, 80, 5, 1, 1, 5},   {1, 1, 80, 5, 70, 1, 30},
                        {1, 1, 80, 5, 1, 5, 400}, {11, 2, 20, 4, 11, 2, 57},
                        {1, 1, 40, 5, 60, 3, 10}, {1, 1, 80, 5, 80, 5, 1},
                        {5, 2, 5, 3, 5, 2, 9},    {1, 1, 80, 5, 3, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "window " << c.left << "," << c.top << "-" << c.right << "," << c.bottom
                 << " from " << c.col << "," << c.row << ", " << c.length << " characters");
    std::string text;
    // Runs from '!' to 'z', so it holds no blank or control code and a character put one cell off
    // shows up.
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('!' + i % 90);
    Screen one, run;
    for (Screen* s : {&one, &run}) {
      InitScreen(*s, 5, 80);
      SetWindow(*s, c.left, c.top, c.right, c.bottom);
      // Set directly and after SetWindow: SetWindow moves the cursor to the window's corner, and
      // GoTo would ignore a position outside the window.
      s->cursorCol = c.col;
      s->cursorRow = c.row;
      s->attr = 0x1E;
    }
    Write(one, text);
    PutText(run, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (int row = 1; row <= 5; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(CellAt(run, col, row).ch, CellAt(one, col, row).ch) << col << "," << row;
        ASSERT_EQ(CellAt(run, col, row).attr, CellAt(one, col, row).attr) << col << "," << row;
      }
    }
    EXPECT_EQ(run.cursorCol, one.cursorCol);
    EXPECT_EQ(run.cursorRow, one.cursorRow);
    // PutText must raise the counter by as much as the single PutChar calls do, not once for the
    // run.
    EXPECT_EQ(run.changes, one.changes);
    ASSERT_EQ(run.scrolledOff.size(), one.scrolledOff.size());
    for (std::size_t i = 0; i < one.scrolledOff.size(); ++i)
      EXPECT_EQ(RowText(run.scrolledOff[i]), RowText(one.scrolledOff[i]));
  }
}

TEST_F(ScreenTest, CarriageReturnLineFeedAndBackspaceOnlyMoveTheCursor) {
  // After "abc" the cursor is in column 4; two backspaces take it to column 2 without erasing, so
  // X replaces only the b.
  Write(s, "abc\b\bX\r\nY");
  EXPECT_EQ(RowText(s, 1), "aXc");
  EXPECT_EQ(RowText(s, 2), "Y");
  Write(s, "\r\b");  // backspace in column 1 stays
  EXPECT_EQ(s.cursorCol, 1);
}

TEST_F(ScreenTest, ScrollingKeepsTheRowsThatLeaveTheTopInOrder) {
  // Five lines fill the screen without scrolling, as no line end follows "five". Each of the two
  // line ends written next scrolls one row off.
  Write(s, "one\r\ntwo\r\nthree\r\nfour\r\nfive");
  s.attr = 0x40;
  Write(s, "\r\nsix\r\n");
  ASSERT_EQ(s.scrolledOff.size(), 2u);
  EXPECT_EQ(RowText(s.scrolledOff[0]), "one");
  EXPECT_EQ(RowText(s.scrolledOff[1]), "two");
  EXPECT_EQ(RowText(s, 1), "three");
  EXPECT_EQ(RowText(s, 4), "six");
  EXPECT_EQ(RowText(s, 5), "");
  EXPECT_EQ(CellAt(s, 1, 5).attr, 0x40);  // scrolled in blank in the current attribute
  EXPECT_EQ(s.cursorRow, 5);
}

TEST_F(ScreenTest, WritingTheLastCellScrollsAtOnce) {
  GoTo(s, 80, 5);
  PutChar(s, 'z');
  // The wrap is not held back until the next character: the "z" has already moved up to row 4.
  EXPECT_EQ(RowText(s, 4), std::string(79, ' ') + "z");
  EXPECT_EQ(s.cursorCol, 1);
  EXPECT_EQ(s.cursorRow, 5);
  EXPECT_EQ(s.scrolledOff.size(), 1u);
}

TEST_F(ScreenTest, ScrolledOffRowsAreKeptOnlyWhenAskedAndWhenTheWindowHoldsTheTopRow) {
  s.keepScrolledOff = false;
  ScrollUp(s);
  EXPECT_TRUE(s.scrolledOff.empty());

  s.keepScrolledOff = true;
  SetWindow(s, 1, 2, 80, 5);
  ScrollUp(s);
  // This window holds the top row but only half its width, and such a row is not kept either.
  SetWindow(s, 1, 1, 40, 5);
  ScrollUp(s);
  EXPECT_TRUE(s.scrolledOff.empty());
  SetWindow(s, 1, 1, 80, 5);
  ScrollUp(s);
  EXPECT_EQ(s.scrolledOff.size(), 1u);
}

TEST_F(ScreenTest, InsertAndDeleteLineWorkInsideTheWindowOnly) {
  Write(s, "r1\r\nr2\r\nr3\r\nr4\r\nr5");
  SetWindow(s, 1, 2, 80, 4);  // rows 2 to 4
  GoTo(s, 1, 2);              // screen row 3
  s.attr = 0x30;
  InsertLine(s);
  EXPECT_EQ(RowText(s, 2), "r2");
  EXPECT_EQ(RowText(s, 3), "");
  EXPECT_EQ(CellAt(s, 5, 3).attr, 0x30);
  EXPECT_EQ(RowText(s, 4), "r3");  // r4 is lost at the window's bottom
  EXPECT_EQ(RowText(s, 5), "r5");

  GoTo(s, 1, 1);  // screen row 2
  // Row 2 is removed, the blank row and r3 move up, and a blank row comes in at the window's
  // bottom.
  DeleteLine(s);
  EXPECT_EQ(RowText(s, 1), "r1");
  EXPECT_EQ(RowText(s, 2), "");
  EXPECT_EQ(RowText(s, 3), "r3");
  EXPECT_EQ(RowText(s, 4), "");
  EXPECT_EQ(RowText(s, 5), "r5");
}

TEST_F(ScreenTest, WindowPositionsAreRelativeAndOutsidePositionsAreIgnored) {
  Write(s, "top\r\n\r\n\r\nleft");
  SetWindow(s, 11, 2, 20, 4);
  EXPECT_EQ(s.cursorCol, 11);
  EXPECT_EQ(s.cursorRow, 2);
  // Column 10, row 3 of this window is screen column 20, row 4, its last cell.
  GoTo(s, 10, 3);
  EXPECT_EQ(CursorColumn(s), 10);
  EXPECT_EQ(CursorRow(s), 3);
  EXPECT_EQ(s.cursorCol, 20);
  // The window is 10 columns by 3 rows, so these lie just past each edge.
  for (auto [col, row] : {std::pair{11, 1}, {1, 4}, {0, 1}, {1, 0}}) {
    GoTo(s, col, row);
    EXPECT_EQ(CursorColumn(s), 10) << col << "," << row;
    EXPECT_EQ(CursorRow(s), 3) << col << "," << row;
  }
  // The x fills the last cell and scrolls to row 3; the y then starts row 4 at column 11. "left"
  // stays because it is outside the window's columns.
  Write(s, "xy");  // wraps and scrolls inside the window only
  EXPECT_EQ(CellAt(s, 20, 3).ch, 'x');
  EXPECT_EQ(CellAt(s, 11, 4).ch, 'y');
  EXPECT_EQ(RowText(s, 1), "top");
  EXPECT_EQ(RowText(s, 4), "left      y");
}

TEST_F(ScreenTest, InvalidWindowsAreIgnored) {
  // In turn: right before left, bottom above top, column 0, column 81 and row 6.
  for (auto [l, t, r, b] : {std::array{5, 1, 4, 5}, {1, 3, 80, 2}, {0, 1, 80, 5}, {1, 1, 81, 5},
                            {1, 1, 80, 6}}) {
    SetWindow(s, l, t, r, b);
    EXPECT_EQ(s.winLeft, 1);
    EXPECT_EQ(s.winTop, 1);
    EXPECT_EQ(s.winRight, 80);
    EXPECT_EQ(s.winBottom, 5);
  }
}

TEST_F(ScreenTest, ClearingUsesTheCurrentAttribute) {
  Write(s, "hello\r\nworld");
  s.attr = 0x17;
  GoTo(s, 3, 1);
  ClearToEndOfLine(s);
  EXPECT_EQ(RowText(s, 1), "he");
  EXPECT_EQ(CellAt(s, 80, 1).attr, 0x17);
  EXPECT_EQ(s.cursorCol, 3);
  ClearWindow(s);
  EXPECT_EQ(RowText(s, 2), "");
  EXPECT_EQ(CellAt(s, 1, 5).attr, 0x17);
  EXPECT_EQ(s.cursorCol, 1);
  EXPECT_EQ(s.cursorRow, 1);
}

TEST_F(ScreenTest, TextModeSetsColumnsClearsAndRestoresTheStartAttribute) {
  SetWindow(s, 2, 2, 10, 3);
  // Lands on row 2 from column 2, so the empty row 2 below shows that the mode change cleared the
  // screen.
  Write(s, "abc");
  s.attr = 0x4F;
  SetTextMode(s, false);
  EXPECT_EQ(s.columns, 40);
  EXPECT_EQ(s.attr, 7);
  EXPECT_EQ(s.winRight, 40);
  EXPECT_EQ(s.winTop, 1);
  EXPECT_EQ(RowText(s, 2), "");
  Write(s, std::string(41, 'q'));
  EXPECT_EQ(RowText(s, 2), "q");
  SetTextMode(s, true);
  EXPECT_EQ(s.columns, 80);
  EXPECT_EQ(s.winRight, 80);
}

TEST_F(ScreenTest, FillRectangleFillsOnlyAWholeOnScreenRectangle) {
  s.attr = 0x2A;
  // Cell 80,5 lies inside this rectangle and stays blank: the rectangle is refused whole, not
  // clipped.
  FillRectangle(s, 79, 4, 81, 5, '#');  // off the screen: nothing
  EXPECT_EQ(CellAt(s, 80, 5).ch, ' ');
  FillRectangle(s, 2, 2, 3, 3, '#');
  EXPECT_EQ(RowText(s, 2), " ##");
  EXPECT_EQ(RowText(s, 3), " ##");
  EXPECT_EQ(RowText(s, 4), "");
  EXPECT_EQ(CellAt(s, 3, 3).attr, 0x2A);
  EXPECT_EQ(s.cursorCol, 1);
}

TEST_F(ScreenTest, EveryChangeIsCounted) {
  using Op = void (*)(Screen&);
  // The unary plus turns each lambda into a plain function pointer; without it the list would have
  // no common type to loop over.
  for (Op op : {+[](Screen& x) { PutChar(x, 'a'); }, +[](Screen& x) { GoTo(x, 3, 3); },
                +[](Screen& x) { ClearWindow(x); }, +[](Screen& x) { ClearToEndOfLine(x); },
                +[](Screen& x) { InsertLine(x); }, +[](Screen& x) { DeleteLine(x); },
                +[](Screen& x) { ScrollUp(x); }, +[](Screen& x) { SetTextMode(x, true); },
                +[](Screen& x) { SetWindow(x, 1, 1, 5, 5); },
                +[](Screen& x) { FillRectangle(x, 1, 1, 2, 2, 'x'); }}) {
    std::uint64_t before = s.changes;
    // The operations follow one another on the same screen, so some, such as clearing a line that
    // is already blank, alter no cell and must still count.
    op(s);
    EXPECT_GT(s.changes, before);
  }
}

}  // namespace
}  // namespace qln
