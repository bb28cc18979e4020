// The cursor around the report run: hidden while the report is made, visible afterwards.
#pragma once

namespace qln {

struct Run;

/// Cursor invisible on the real terminal.
void HideCursor(Run& run);
/// Cursor visible on the real terminal.
void NormalCursor(Run& run);

}  // namespace qln
