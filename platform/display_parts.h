// The pieces the display is made of: the curses drawing of the screen model and the key reader.
// Only the display's own files use this header.
#pragma once

#include "platform/keys.h"
#include "platform/screen.h"

namespace qln {

/// Takes the terminal on standard output with curses; false when curses cannot drive it.
bool StartCursesScreen();
/// Draws the screen model's cells and cursor position and brings the terminal up to date.
void DrawCursesScreen(const Screen& s);
/// Rings the terminal's bell.
void RingCursesBell();
/// Shows or hides the terminal's cursor.
void SetCursesCursor(bool visible);
/// Gives the terminal back (normal colours, visible cursor) and prints the last screen below
/// what the terminal showed before, so that it stays in view after the program has ended.
void EndCursesScreen(const Screen& s);
/// Gives the terminal back without printing anything; nothing when curses is not running.
void AbandonCursesScreen();
/// Gives the terminal back for a while (the process stops): the screen the terminal showed
/// before, the cursor, the settings; curses keeps what it drew.
void SuspendCursesScreen();
/// Takes the terminal again at its present size and draws the whole screen model afresh.
void RedrawCursesScreen(const Screen& s);

/// Takes a terminal keyboard: no echo and no line editing (typed keys wait for a prompt).
void StartKeyboard(Keyboard& k);
/// Gives the keyboard's terminal its settings back; nothing when none were changed.
void EndKeyboard();
/// Gives the keyboard's terminal its settings back for a while (the process stops).
void SuspendKeyboard();
/// Takes the keyboard's terminal again after SuspendKeyboard or a stop from outside.
void ResumeKeyboard();
/// What ReadKeyPress gives when a job-control signal came during the wait: no key was read.
constexpr int kJobSignalKey = -2;
/// One key press from the keyboard's source; -1 when a signal arrived during the wait,
/// kJobSignalKey for a job-control signal.
int ReadKeyPress(Keyboard& k);

}  // namespace qln
