// The console's output that never stops for a pending signal: the interpreter fed and the screen
// drawn when due, for the console's writes and for the exit path.
#include "console/uninterrupted_output.h"

#include "console/console.h"

namespace qln {

void SettleStatus(Console& con) {
  if (!con.status.pending) return;
  con.status.pending = false;
  InterpretText(con.terminal, IoOf(con), con.status.text.view());
}

void RefreshWhenDue(Console& con) {
  // A status line that waits is drawn with the next drawing.
  if (con.status.pending && DisplayDrawDue(con.machine.display)) SettleStatus(con);
  RefreshDisplay(con.machine.display, con.machine.screen, con.machine.speaker, false);
}

void FeedInterpreter(Console& con, std::string_view text) {
  if (text.empty()) return;
  SettleStatus(con);
  InterpretText(con.terminal, IoOf(con), text);
  RefreshWhenDue(con);
}

Text WithLineEnd(std::string_view text) {
  Text line(text);
  line.Append('\r');
  line.Append('\n');
  return line;
}

}  // namespace qln
