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
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // In ordinary text every character above 32 is simply written at the cursor, exactly what
    // the interpreter does with it there; a run of them goes to the screen without the state
    // table. Everything else, and everything inside a sequence, passes through the interpreter.
    if (run.terminal.state == TermState::Text) {
      while (i < n && static_cast<std::uint8_t>(text[i]) > 32)
        PutChar(run.machine.screen, static_cast<std::uint8_t>(text[i++]));
      if (i == n) break;
    }
    InterpretCharacter(run.terminal, IoOf(run), static_cast<std::uint8_t>(text[i++]));
  }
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
