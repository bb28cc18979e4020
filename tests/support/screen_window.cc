// The window's four edges, the cursor at its top-left.
#include "tests/support/screen_window.h"

#include "pc/screen.h"

namespace qln {

void SetWindow(Screen& s, int left, int top, int right, int bottom) {
  const bool onScreen = left >= 1 && top >= 1 && right <= s.columns && bottom <= s.rows &&
                        right >= left && bottom >= top;
  if (!onScreen) return;
  s.winLeft = left;
  s.winTop = top;
  s.winRight = right;
  s.winBottom = bottom;
  s.cursorCol = left;
  s.cursorRow = top;
  ++s.changes;
}

}  // namespace qln
