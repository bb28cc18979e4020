// The cursor around the report run: invisible while the report is made, visible afterwards.
#include "console/cursor.h"

#include "report/run_state.h"

namespace qln {

void HideCursor(Run& run) { ShowCursor(run.machine.display, false); }

void NormalCursor(Run& run) { ShowCursor(run.machine.display, true); }

}  // namespace qln
