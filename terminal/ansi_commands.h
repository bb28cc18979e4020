// The final characters of ANSI sequences: cursor movement, erasing, lines, modes, saved
// positions and the position report.
#pragma once

#include <cstdint>

#include "terminal/interpreter.h"

namespace qln {

/// Carries out the final character of an ANSI sequence (unknown ones are text).
void HandleFinal(Terminal& t, TerminalIo io, std::uint8_t c);

}  // namespace qln
