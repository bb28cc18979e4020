// AVATAR codes: the commands after ^V with their arguments, patterns and repeated characters.
#pragma once

#include <cstdint>

#include "terminal/interpreter.h"

namespace qln {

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

}  // namespace qln
