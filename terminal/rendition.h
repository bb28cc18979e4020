// Graphic renditions: the parameters of an ANSI "m" sequence applied to the current attribute.
#pragma once

#include "terminal/interpreter.h"

namespace qln {

/// Applies the collected parameters as graphic renditions to the current attribute.
void SelectGraphicRendition(Terminal& t, TerminalIo io);

}  // namespace qln
