// The machine probes made at start-up and the cursor operations around the report run.
#pragma once

namespace qln {

struct Run;

/// Cursor invisible on the real terminal.
void HideCursor(Run& run);
/// Cursor visible on the real terminal.
void NormalCursor(Run& run);

}  // namespace qln
