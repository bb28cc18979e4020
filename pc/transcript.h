// The transcript of the screen model: its rows as plain UTF-8 text, for standard output when it
// is not a terminal.
#pragma once

#include <string>

#include "pc/screen.h"

namespace qln {

/// The transcript of a screen: the scrolled-off rows, then the final rows, as UTF-8 without
/// trailing blanks and without the empty rows at the end.
std::string ScreenTranscript(const Screen& s);
/// The screen's present rows as the transcript shows them.
std::string ScreenRowsText(const Screen& s);

}  // namespace qln
