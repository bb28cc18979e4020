// The text-screen model: writing with wrap and scroll, cursor moves inside the window, blanking,
// line insertion and deletion, window and text-mode changes. Every change bumps `changes` so the
// display knows when there is something new to draw.
#include "pc/screen.h"

#include <algorithm>

namespace qln {

namespace {

/// Index of a 1-based screen position; rows are always kMaxColumns cells apart.
int IndexOf(int col, int row) { return (row - 1) * kMaxColumns + (col - 1); }

/// Fills columns left..right of one screen row with ch in attribute a.
void FillRow(Screen& s, int row, int left, int right, std::uint8_t ch, std::uint8_t a) {
  for (int col = left; col <= right; ++col) s.cells[IndexOf(col, row)] = Cell{ch, a};
}

/// Copies the window's columns of screen row `from` onto screen row `to`.
void CopyRow(Screen& s, int from, int to) {
  std::copy_n(&s.cells[IndexOf(s.winLeft, from)], s.winRight - s.winLeft + 1,
              &s.cells[IndexOf(s.winLeft, to)]);
}

/// Keeps the top row when it is about to leave the screen: only a window that spans the whole
/// width from row 1 pushes a row off the screen; a narrower window moves part of a row only.
void KeepTopRow(Screen& s) {
  if (!s.keepScrolledOff || s.winTop != 1 || s.winLeft != 1 || s.winRight != s.columns) return;
  ScreenRow row;
  std::copy_n(&s.cells[IndexOf(1, 1)], kMaxColumns, row.begin());
  s.scrolledOff.push_back(row);
}

/// Moves the window's rows first+1..winBottom up by one and blanks the last.
void PullRowsUp(Screen& s, int first) {
  for (int row = first; row < s.winBottom; ++row) CopyRow(s, row + 1, row);
  FillRow(s, s.winBottom, s.winLeft, s.winRight, ' ', s.attr);
  ++s.changes;
}

/// Moves the cursor one row down, scrolling the window when it is on the last row.
void LineFeed(Screen& s) {
  if (s.cursorRow >= s.winBottom) {
    ScrollUp(s);
  } else {
    ++s.cursorRow;
  }
}

/// The window made the whole screen again, the cursor at its top-left.
void WholeScreenWindow(Screen& s) {
  s.winLeft = 1;
  s.winTop = 1;
  s.winRight = s.columns;
  s.winBottom = s.rows;
  s.cursorCol = 1;
  s.cursorRow = 1;
}

/// Whether a rectangle of screen coordinates holds at least one cell and lies on the screen.
bool OnScreen(const Screen& s, int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= s.columns && bottom <= s.rows && right >= left &&
         bottom >= top;
}

}  // namespace

void InitScreen(Screen& s, int rows, int columns) {
  s.columns = columns == 40 ? 40 : 80;
  s.rows = std::clamp(rows, 1, kMaxRows);
  s.attr = 7;
  s.startAttr = 7;
  s.cells.fill(Cell{});
  WholeScreenWindow(s);
  s.scrolledOff.clear();
  ++s.changes;
}

Cell& CellAt(Screen& s, int col, int row) { return s.cells[IndexOf(col, row)]; }
const Cell& CellAt(const Screen& s, int col, int row) { return s.cells[IndexOf(col, row)]; }

void PutChar(Screen& s, std::uint8_t c) {
  ++s.changes;
  switch (c) {
    case 13:
      s.cursorCol = s.winLeft;
      return;
    case 10:
      LineFeed(s);
      return;
    case 8:
      if (s.cursorCol > s.winLeft) --s.cursorCol;
      return;
    default:
      break;
  }
  s.cells[IndexOf(s.cursorCol, s.cursorRow)] = Cell{c, s.attr};
  if (++s.cursorCol > s.winRight) {
    s.cursorCol = s.winLeft;
    LineFeed(s);
  }
}

void PutText(Screen& s, const std::uint8_t* text, std::size_t n) {
  s.changes += n;
  while (n > 0) {
    // A cursor right of the window (a window narrowed under it) takes one character, then wraps.
    const int left = s.winRight - s.cursorCol + 1;
    std::size_t room = left > 0 ? static_cast<std::size_t>(left) : 1;
    std::size_t take = n < room ? n : room;
    Cell* at = &s.cells[IndexOf(s.cursorCol, s.cursorRow)];
    for (std::size_t i = 0; i < take; ++i) at[i] = Cell{text[i], s.attr};
    text += take;
    n -= take;
    s.cursorCol += static_cast<int>(take);
    if (s.cursorCol > s.winRight) {
      s.cursorCol = s.winLeft;
      LineFeed(s);
    }
  }
}

int CursorColumn(const Screen& s) { return s.cursorCol - s.winLeft + 1; }
int CursorRow(const Screen& s) { return s.cursorRow - s.winTop + 1; }

void GoTo(Screen& s, int col, int row) {
  int x = s.winLeft + col - 1;
  int y = s.winTop + row - 1;
  if (col < 1 || row < 1 || x > s.winRight || y > s.winBottom) return;
  s.cursorCol = x;
  s.cursorRow = y;
  ++s.changes;
}

void ClearWindow(Screen& s) {
  for (int row = s.winTop; row <= s.winBottom; ++row) FillRow(s, row, s.winLeft, s.winRight, ' ', s.attr);
  s.cursorCol = s.winLeft;
  s.cursorRow = s.winTop;
  ++s.changes;
}

void ClearToEndOfLine(Screen& s) {
  FillRow(s, s.cursorRow, s.cursorCol, s.winRight, ' ', s.attr);
  ++s.changes;
}

void InsertLine(Screen& s) {
  for (int row = s.winBottom; row > s.cursorRow; --row) CopyRow(s, row - 1, row);
  FillRow(s, s.cursorRow, s.winLeft, s.winRight, ' ', s.attr);
  ++s.changes;
}

void DeleteLine(Screen& s) { PullRowsUp(s, s.cursorRow); }

void ScrollUp(Screen& s) {
  KeepTopRow(s);
  PullRowsUp(s, s.winTop);
}

void SetTextMode(Screen& s, bool eightyColumns) {
  s.columns = eightyColumns ? 80 : 40;
  s.attr = s.startAttr;
  s.cells.fill(Cell{' ', s.attr});
  WholeScreenWindow(s);
  ++s.changes;
}

void FillRectangle(Screen& s, int left, int top, int right, int bottom, std::uint8_t ch) {
  if (!OnScreen(s, left, top, right, bottom)) return;
  for (int row = top; row <= bottom; ++row) FillRow(s, row, left, right, ch, s.attr);
  ++s.changes;
}

}  // namespace qln
