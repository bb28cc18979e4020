// The console's output that never stops for a pending signal: used by the exit path, which must
// run to its end whatever brought the program there, and below the console's own writes.
#pragma once

#include <string_view>

#include "util/text.h"

namespace qln {

struct Console;

/// The screen drawn on the terminal when it changed and the last drawing is old enough.
void RefreshWhenDue(Console& con);
/// Each character of the text through the interpreter, then the display refreshed when due.
void FeedInterpreter(Console& con, std::string_view text);
/// The text with CR LF appended as far as the 255-character limit of a text allows.
Text WithLineEnd(std::string_view text);

}  // namespace qln
