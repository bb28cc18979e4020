// Control characters on the screen: text written at the cursor, the bell, backspace, tab, line
// and form feeds, and the blanking of a rectangle.
#pragma once

#include <cstdint>

#include "terminal/interpreter.h"

namespace qln {

/// Writes a character that is written as it stands at the cursor, hands every other one to
/// HandleControl.
void HandleText(Terminal& t, TerminalIo io, std::uint8_t c);
/// The treatment of a control character (also of every repeated character).
void HandleControl(Terminal& t, TerminalIo io, std::uint8_t c);
/// Blanks a rectangle of screen coordinates in the current attribute, keeping window and cursor.
void BlankRectangle(TerminalIo io, int left, int top, int right, int bottom);

}  // namespace qln
