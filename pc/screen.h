// The PC text screen as a model: cells of a character and an attribute byte, a window, a cursor
// and the current attribute. It draws nothing; the display draws it, tests read it back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/codepage.h"

namespace qln {

/// One character cell: a code page 437 character and a PC attribute byte.
struct Cell {
  std::uint8_t ch = ' ';  ///< the character
  std::uint8_t attr = 7;  ///< its attribute
};

/// The widest text mode.
constexpr int kMaxColumns = 80;
/// The most rows a screen may have.
constexpr int kMaxRows = 255;

/// One screen row as it was when it scrolled off the top.
using ScreenRow = std::array<Cell, kMaxColumns>;

/// The text screen. Window and cursor are kept in 1-based screen coordinates.
struct Screen {
  int columns = 80;         ///< 80 or 40, as the text mode says
  int rows = 25;            ///< ScreenRows
  std::array<Cell, kMaxColumns * kMaxRows> cells{};
  int winLeft = 1, winTop = 1, winRight = 80, winBottom = 25;  ///< the window, screen coordinates
  int cursorCol = 1, cursorRow = 1;  ///< screen coordinates
  std::uint8_t attr = 7;             ///< current attribute
  std::uint8_t startAttr = 7;        ///< attribute at program start, restored by a mode set
  std::vector<ScreenRow> scrolledOff;  ///< rows that left the top of the screen, in order
  bool keepScrolledOff = true;         ///< off on a real terminal, where they need not be kept
  std::uint64_t changes = 0;           ///< grows with every change, for the display
  FontGlyphs font;                     ///< the glyphs the display draws the codes in
};

/// A fresh screen of the given size, blank in attribute 7, window the whole screen.
void InitScreen(Screen& s, int rows, int columns = 80);
/// The cell at 1-based screen column and row.
Cell& CellAt(Screen& s, int col, int row);
/// The cell at 1-based screen column and row, read only.
const Cell& CellAt(const Screen& s, int col, int row);

/// Writes a character at the cursor and advances, wrapping and scrolling; 13 returns to column 1,
/// 10 moves down (scrolling on the last row), 8 moves left one column.
void PutChar(Screen& s, std::uint8_t c);
/// Writes n characters at the cursor as PutChar writes each, for characters that are neither
/// 13, 10 nor 8: the cells of each line of the window in one go.
void PutText(Screen& s, const std::uint8_t* text, std::size_t n);
/// Cursor column relative to the window (1-based).
int CursorColumn(const Screen& s);
/// Cursor row relative to the window (1-based).
int CursorRow(const Screen& s);
/// Moves the cursor to a window position; outside the window it stays.
void GoTo(Screen& s, int col, int row);
/// Blanks the window in the current attribute, cursor to its top-left.
void ClearWindow(Screen& s);
/// Blanks from the cursor to the window's last column; the cursor stays.
void ClearToEndOfLine(Screen& s);
/// Inserts a blank line at the cursor row; the window's last row is lost.
void InsertLine(Screen& s);
/// Deletes the cursor row; the rows below move up, the last row is blank.
void DeleteLine(Screen& s);
/// Scrolls the window up by one row.
void ScrollUp(Screen& s);
/// Sets 40 (false) or 80 (true) columns: clears the screen, whole-screen window, start attribute.
void SetTextMode(Screen& s, bool eightyColumns);
/// Fills a rectangle of screen coordinates with ch in the current attribute.
void FillRectangle(Screen& s, int left, int top, int right, int bottom, std::uint8_t ch);

}  // namespace qln
