// The screen model drawn on the real terminal with curses. Only the display uses this header:
// everything else reaches the terminal through the display.
#pragma once

#include "pc/screen.h"

namespace qln {

/// Takes the terminal on standard output with curses; false when curses cannot drive it.
bool StartCursesScreen();
/// Draws the screen model's cells and cursor position and brings the terminal up to date.
void DrawCursesScreen(const Screen& s);
void RingCursesBell();
/// Shows or hides the terminal's cursor.
void SetCursesCursor(bool visible);
/// Gives the terminal back (normal colours, visible cursor) and prints the last screen below
/// what the terminal showed before, so that it stays in view after the program has ended; false
/// when standard output could not take that screen.
bool EndCursesScreen(const Screen& s);
/// Gives the terminal back without printing anything; nothing when curses is not running.
void AbandonCursesScreen();
/// Gives the terminal back for a while (the process stops): the screen the terminal showed
/// before, the cursor, the settings; curses keeps what it drew.
void SuspendCursesScreen();
/// Takes the terminal again at its present size and draws the whole screen model afresh.
void RedrawCursesScreen(const Screen& s);

}  // namespace qln
