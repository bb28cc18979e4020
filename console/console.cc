// Console output: every text on the screen passes through the terminal interpreter, one
// character at a time; only bare line ends and the "Msg Created" line go to the screen directly.
#include "console/console.h"

#include "console/errors.h"
#include "console/uninterrupted_output.h"
#include "host/signals.h"

namespace qln {

void EndOnPendingSignal() {
  if (int sig = PendingSignal(); sig != 0) throw ProgramEnd{128 + sig};
}

void ConsoleWrite(Console& con, std::string_view text) {
  EndOnPendingSignal();
  FeedInterpreter(con, text);
}

void ConsoleWriteLine(Console& con, std::string_view text) { ConsoleWrite(con, WithLineEnd(text)); }

void FlushRunFiles(Console& con) {
  FatalError failure{};
  if (!FlushReportFile(con.reports.asc, failure) || !FlushReportFile(con.reports.ans, failure) ||
      !FlushRunLog(con.log, failure))
    throw failure;  // the fatal error of that write, on to the exit path
}

void ScreenNewLine(Console& con) { ScreenWriteDirect(con, "\r\n"); }

void ScreenWriteDirect(Console& con, std::string_view text) {
  EndOnPendingSignal();
  for (char c : text) PutChar(con.machine.screen, static_cast<std::uint8_t>(c));
  RefreshWhenDue(con);
}

}  // namespace qln
