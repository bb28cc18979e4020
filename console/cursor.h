// The cursor around the report run: hidden while the report is made, visible afterwards.
#pragma once

namespace qln {

struct Console;

/// Cursor invisible on the real terminal.
void HideCursor(Console& con);
/// Cursor visible on the real terminal.
void NormalCursor(Console& con);

}  // namespace qln
