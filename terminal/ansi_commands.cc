// The final characters of ANSI sequences: one small handler each, found in a table sorted by
// the character. Rows and columns are window positions; blanking goes through BlankRectangle in
// screen coordinates.
#include "terminal/ansi_commands.h"

#include <algorithm>
#include <array>

#include "terminal/control.h"
#include "terminal/handlers.h"
#include "terminal/rendition.h"

namespace qln {

namespace {

int P1(const Terminal& t) { return t.params[1]; }
int P2(const Terminal& t) { return t.params[2]; }
/// A count where 0 means 1.
int AtLeastOne(int n) { return n == 0 ? 1 : n; }

void CursorUp(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  GoTo(s, CursorColumn(s), std::max(1, CursorRow(s) - AtLeastOne(P1(t))));
}

void CursorDown(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  GoTo(s, CursorColumn(s), std::min(WindowRows(s), CursorRow(s) + AtLeastOne(P1(t))));
}

void CursorRight(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  GoTo(s, std::min(WindowColumns(s), CursorColumn(s) + AtLeastOne(P1(t))), CursorRow(s));
}

void CursorLeft(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  GoTo(s, std::max(1, CursorColumn(s) - AtLeastOne(P1(t))), CursorRow(s));
}

/// "H" and "f": row p1, column p2; 0 counts as 1, otherwise only the low 8 bits count.
void CursorPosition(Terminal& t, TerminalIo io) {
  auto coordinate = [](int p) { return p == 0 ? 1 : (p & 0xFF); };
  GoTo(io.screen, coordinate(P2(t)), coordinate(P1(t)));
}

void EraseDisplay(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  switch (P1(t)) {
    case 0:
      BlankRectangle(io, s.cursorCol, s.cursorRow, s.winRight, s.cursorRow);
      BlankRectangle(io, s.winLeft, s.cursorRow + 1, s.winRight, s.winBottom);
      break;
    case 1:
      BlankRectangle(io, s.winLeft, s.winTop, s.winRight, s.cursorRow - 1);
      BlankRectangle(io, s.winLeft, s.cursorRow, s.cursorCol, s.cursorRow);
      break;
    case 2:
      ClearWindow(s);
      break;
    default:
      break;
  }
}

void EraseLine(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  switch (P1(t)) {
    case 0:
      BlankRectangle(io, s.cursorCol, s.cursorRow, s.winRight, s.cursorRow);
      break;
    case 1:
      BlankRectangle(io, s.winLeft, s.cursorRow, s.cursorCol - 1, s.cursorRow);
      break;
    case 2:
      BlankRectangle(io, s.winLeft, s.cursorRow, s.winRight, s.cursorRow);
      break;
    default:
      break;
  }
}

/// "L": p1 blank lines at the cursor row. More than the window holds blanks it all the same.
void InsertLines(Terminal& t, TerminalIo io) {
  int n = std::min(P1(t), WindowRows(io.screen));
  for (int i = 0; i < n; ++i) InsertLine(io.screen);
}

/// "M": p1 lines deleted at the cursor row.
void DeleteLines(Terminal& t, TerminalIo io) {
  int n = std::min(P1(t), WindowRows(io.screen));
  for (int i = 0; i < n; ++i) DeleteLine(io.screen);
}

/// "h" and "l": 0 and 1 are the 40-column modes, 2 and 3 the 80-column ones.
void SetMode(Terminal& t, TerminalIo io) {
  if (P1(t) <= 3) SetTextMode(io.screen, P1(t) >= 2);
}

void SaveCursor(Terminal& t, TerminalIo io) {
  t.savedCol = static_cast<std::uint16_t>(CursorColumn(io.screen));
  t.savedRow = static_cast<std::uint16_t>(CursorRow(io.screen));
}

/// "u": nothing saved yet is position 0, 0, outside every window, so the cursor stays.
void RestoreCursor(Terminal& t, TerminalIo io) { GoTo(io.screen, t.savedCol & 0xFF, t.savedRow & 0xFF); }

/// "R": a reported position becomes the one "u" returns to.
void PositionReport(Terminal& t, TerminalIo) {
  t.savedRow = t.params[1];
  t.savedCol = t.params[2];
}

void Rendition(Terminal& t, TerminalIo io) { SelectGraphicRendition(t, io); }
void Nothing(Terminal&, TerminalIo) {}

struct FinalCommand {
  std::uint8_t final;
  void (*run)(Terminal&, TerminalIo);
};

/// Sorted by the final character.
constexpr FinalCommand kFinals[] = {
    {'@', Nothing},      {'A', CursorUp},     {'B', CursorDown},    {'C', CursorRight},
    {'D', CursorLeft},   {'H', CursorPosition}, {'J', EraseDisplay}, {'K', EraseLine},
    {'L', InsertLines},  {'M', DeleteLines},  {'P', Nothing},       {'R', PositionReport},
    {'f', CursorPosition}, {'h', SetMode},    {'l', SetMode},       {'m', Rendition},
    {'n', Nothing},      {'p', Nothing},      {'s', SaveCursor},    {'u', RestoreCursor},
};
static_assert(std::is_sorted(std::begin(kFinals), std::end(kFinals),
                             [](const FinalCommand& a, const FinalCommand& b) { return a.final < b.final; }));

}  // namespace

void HandleFinal(Terminal& t, TerminalIo io, std::uint8_t c) {
  const FinalCommand* end = std::end(kFinals);
  const FinalCommand* hit = std::lower_bound(
      std::begin(kFinals), end, c, [](const FinalCommand& f, std::uint8_t v) { return f.final < v; });
  if (hit != end && hit->final == c) {
    hit->run(t, io);
  } else {
    HandleText(t, io, c);
  }
}

}  // namespace qln
