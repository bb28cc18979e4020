// A window set on the screen model, for the tests of the operations that keep to it (the program
// itself always works in the whole screen).
#pragma once

namespace qln {

struct Screen;

/// Sets the window in screen coordinates; an empty or off-screen one is ignored; the cursor goes
/// to its top-left.
void SetWindow(Screen& s, int left, int top, int right, int bottom);

}  // namespace qln
