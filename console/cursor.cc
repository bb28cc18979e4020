// The cursor around the report run: invisible while the report is made, visible afterwards.
#include "console/cursor.h"

#include "console/console.h"

namespace qln {

void HideCursor(Console& con) { ShowCursor(con.machine.display, false); }

void NormalCursor(Console& con) { ShowCursor(con.machine.display, true); }

}  // namespace qln
