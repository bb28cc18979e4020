// Console output: every text on the screen passes through the terminal interpreter, one
// character at a time; only bare line ends and the "Msg Created" line go to the screen directly.
#include "console/console.h"

#include "console/errors.h"
#include "console/screen_feed.h"
#include "platform/signals.h"
#include "report/run_state.h"

namespace qln {

namespace {

void RefreshWhenDue(Run& run) {
  RefreshDisplay(run.machine.display, run.machine.screen, run.machine.speaker, false);
}

}  // namespace

void EndOnPendingSignal() {
  if (int sig = PendingSignal(); sig != 0) throw ProgramEnd{128 + sig};
}

void FeedInterpreter(Run& run, std::string_view text) {
  if (text.empty()) return;
  InterpretText(run.terminal, IoOf(run), text);
  RefreshWhenDue(run);
}

Text WithLineEnd(std::string_view text) {
  Text line(text);
  line.Append('\r');
  line.Append('\n');
  return line;
}

void ConsoleWrite(Run& run, std::string_view text) {
  EndOnPendingSignal();
  FeedInterpreter(run, text);
}

void ConsoleWriteLine(Run& run, std::string_view text) { ConsoleWrite(run, WithLineEnd(text)); }

void ScreenNewLine(Run& run) { ScreenWriteDirect(run, "\r\n"); }

void ScreenWriteDirect(Run& run, std::string_view text) {
  EndOnPendingSignal();
  for (char c : text) PutChar(run.machine.screen, static_cast<std::uint8_t>(c));
  RefreshWhenDue(run);
}

}  // namespace qln
