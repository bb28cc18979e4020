// What the interpreter's handlers share between the state table and the command files: the type
// of a handler (it takes the interpreter, the screen and speaker, and the character that selected
// it), which characters are written as they stand, and the size of the window.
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

/// The number of rows of the window.
inline int WindowRows(const Screen& s) { return s.winBottom - s.winTop + 1; }
/// The number of columns of the window.
inline int WindowColumns(const Screen& s) { return s.winRight - s.winLeft + 1; }

}  // namespace qln
