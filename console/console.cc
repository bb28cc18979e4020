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

namespace {

/// Whether text may wait as a status line: characters the interpreter writes as they stand (and
/// no 127), few enough to stay on the row without reaching its last column, on the interpreter at
/// rest. Then the write sets the same colour and cursor and covers the same cells whatever the
/// screen held, and a later one of the same control and length covers all it changed.
bool StatusMayWait(const Console& con, std::string_view control, std::string_view text) {
  if (con.terminal.state != TermState::Text) return false;
  const Screen& s = con.machine.screen;
  if (text.size() >= static_cast<std::size_t>(s.winRight - s.winLeft + 1)) return false;
  if (control.size() + text.size() > Text::kCapacity) return false;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  return true;
}

}  // namespace

void ConsoleWriteStatus(Console& con, std::string_view control, std::string_view text) {
  EndOnPendingSignal();
  PendingStatus& st = con.status;
  if (!StatusMayWait(con, control, text)) {
    SettleStatus(con);
    InterpretText(con.terminal, IoOf(con), control);
    InterpretText(con.terminal, IoOf(con), text);
    RefreshWhenDue(con);
    return;
  }
  // The one waiting is dropped only where this one covers it: the same control, at least as long.
  if (st.pending &&
      (st.controlBytes != control.size() || st.text.view().substr(0, st.controlBytes) != control ||
       st.text.size() - st.controlBytes > text.size()))
    SettleStatus(con);
  st.text.length = 0;
  st.text += control;
  st.text += text;
  st.controlBytes = static_cast<std::uint8_t>(control.size());
  st.pending = true;
  RefreshWhenDue(con);
}

void FlushRunFiles(Console& con) {
  FatalError failure{};
  if (!FlushReportFile(con.reports.asc, failure) || !FlushReportFile(con.reports.ans, failure) ||
      !FlushRunLog(con.log, failure))
    throw failure;  // the fatal error of that write, on to the exit path
}

void ScreenNewLine(Console& con) { ScreenWriteDirect(con, "\r\n"); }

void ScreenWriteDirect(Console& con, std::string_view text) {
  EndOnPendingSignal();
  SettleStatus(con);
  for (char c : text) PutChar(con.machine.screen, static_cast<std::uint8_t>(c));
  RefreshWhenDue(con);
}

}  // namespace qln
