// Text and control characters: what a character does when it is not part of a sequence, and
// blanking of screen rectangles for the erase commands.
#include "terminal/control.h"

#include <initializer_list>

#include "terminal/handlers.h"

namespace qln {

namespace {

/// The bell: three short rising tones, or the terminal's own bell when no speaker is heard.
void Bell(Speaker& sp) {
  if (!SpeakerAudible(sp)) {
    ++sp.pendingBells;
    return;
  }
  for (int hz : {600, 800, 1000}) {
    ToneOn(sp, hz);
    ToneWait(sp, 40);
  }
  ToneOff(sp);
}

/// Backspace rubs out the cell to the left and leaves the cursor on it.
void Backspace(Screen& s) {
  if (CursorColumn(s) == 1) return;
  PutChar(s, 8);
  PutChar(s, ' ');
  PutChar(s, 8);
}

/// Tab stops are columns 9, 17, ... 73; from column 71 on a tab does nothing, and it never
/// passes the window's last column.
void Tab(Screen& s) {
  int col = CursorColumn(s);
  if (col > 70) return;
  int last = WindowColumns(s);
  do {
    if (col >= last) break;
    ++col;
  } while (col % 8 != 1);
  GoTo(s, col, CursorRow(s));
}

/// Form feed: cyan foreground, then a cleared window with the cursor home.
void FormFeed(Screen& s) {
  s.attr = static_cast<std::uint8_t>((s.attr & 0xF8) | 3);
  ClearWindow(s);
}

}  // namespace

void HandleText(Terminal& t, TerminalIo io, std::uint8_t c) {
  if (WrittenAsItStands(c)) {
    PutChar(io.screen, c);
  } else {
    HandleControl(t, io, c);
  }
}

void HandleControl(Terminal&, TerminalIo io, std::uint8_t c) {
  switch (c) {
    case 7:
      Bell(io.speaker);
      break;
    case 8:
      Backspace(io.screen);
      break;
    case 9:
      Tab(io.screen);
      break;
    case 12:
      FormFeed(io.screen);
      break;
    default:
      // CR and LF move the cursor; every other code is shown as its glyph.
      PutChar(io.screen, c);
      break;
  }
}

void BlankRectangle(TerminalIo io, int left, int top, int right, int bottom) {
  // The model blanks cells directly, so window and cursor are never disturbed; an empty or
  // off-screen rectangle blanks nothing.
  FillRectangle(io.screen, left, top, right, bottom, ' ');
}

}  // namespace qln
