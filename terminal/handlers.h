// The interpreter's handlers, shared between the state table and the command files. Each takes
// the interpreter, the screen and speaker, and the character that selected it.
#pragma once

#include <cstdint>

#include "terminal/interpreter.h"

namespace qln {

/// A handler run for one character in one state.
using Handler = void (*)(Terminal& t, TerminalIo io, std::uint8_t c);

/// Whether a character in text is written at the cursor as it stands: the blank and every one
/// above it. The rest are control characters, among them those that start a sequence (ESC, ^V,
/// ^Y).
constexpr bool WrittenAsItStands(std::uint8_t c) { return c >= 32; }

/// Writes a character that is written as it stands at the cursor, hands every other one to
/// HandleControl.
void HandleText(Terminal& t, TerminalIo io, std::uint8_t c);
/// Carries out the final character of an ANSI sequence (unknown ones are text).
void HandleFinal(Terminal& t, TerminalIo io, std::uint8_t c);
/// Applies the collected parameters as graphic renditions to the current attribute.
void SelectGraphicRendition(Terminal& t, TerminalIo io);

/// The command byte after ^V; codes without a command of their own are ANSI final characters.
void HandleAvatarCommand(Terminal& t, TerminalIo io, std::uint8_t c);
/// The attribute byte after ^V ^A.
void HandleAvatarAttribute(Terminal& t, TerminalIo io, std::uint8_t c);
/// The row, then the column byte after ^V ^H.
void HandleAvatarLocate(Terminal& t, TerminalIo io, std::uint8_t c);
/// The four argument bytes after ^V ^M: attribute, fill character, lines, columns.
void HandleAvatarArea(Terminal& t, TerminalIo io, std::uint8_t c);
/// The pattern length after ^V ^Y.
void HandlePatternLength(Terminal& t, TerminalIo io, std::uint8_t c);
/// The pattern bytes, then the repeat count, after the pattern length.
void HandlePattern(Terminal& t, TerminalIo io, std::uint8_t c);
/// The character to repeat, then the count, after ^Y.
void HandleRepeat(Terminal& t, TerminalIo io, std::uint8_t c);

/// The number of rows of the window.
inline int WindowRows(const Screen& s) { return s.winBottom - s.winTop + 1; }
/// The number of columns of the window.
inline int WindowColumns(const Screen& s) { return s.winRight - s.winLeft + 1; }

}  // namespace qln
