// The display: terminal mode draws the screen model on the real terminal, transcript mode keeps
// quiet while the program runs and writes the screen's transcript at its end.
#include "pc/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/clock.h"
#include "host/signals.h"
#include "pc/curses_screen.h"
#include "pc/transcript.h"

namespace qln {
namespace {

/// Draws are at least this far apart unless forced: faster than a person can follow anyway.
constexpr long long kDrawIntervalMs = 40;

/// Gives the terminal back as it was before the display took it (echo, cursor, colours); does
/// nothing when the display does not hold the terminal, so it is safe to call more than once.
void RestoreTerminal() {
  AbandonCursesScreen();
  EndKeyboard();
}

/// Writes all of text to the descriptor; an interrupted write is tried again. A failure here has
/// nowhere left to go: the program is answering or ending.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int DetectScreenRows() {
  winsize ws{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
    return ws.ws_row < kMaxRows ? ws.ws_row : kMaxRows;
  }
  return 25;
}

void StartDisplay(Display& d, Screen& s, Keyboard& k) {
  // Noted before curses starts, so that curses leaves these signals to the program.
  InstallSignalHandlers();
  const bool onTerminal = isatty(STDOUT_FILENO);
  if (k.source != KeySource::Fed) {
    k.fd = STDIN_FILENO;
    k.source = isatty(STDIN_FILENO) ? KeySource::Terminal : KeySource::Stream;
    // Output that goes to a file or a pipe shows no prompt to anyone at the terminal: no key
    // is read from it, every key is one that is not N, as after the end of other input.
    if (k.source == KeySource::Terminal && !onTerminal) {
      k.source = KeySource::Stream;
      k.ended = true;
    }
  }
  // The keyboard's terminal settings are kept before curses changes them, so that the end of
  // the run can give back exactly what the program found.
  StartKeyboard(k);
  d.mode = DisplayMode::Transcript;
  if (onTerminal && StartCursesScreen()) d.mode = DisplayMode::Terminal;
  // A terminal that curses cannot drive (an unknown terminal type) still gets to see what a key
  // wait asks: the screen as plain lines before each wait.
  d.plainPrompts =
      d.mode == DisplayMode::Transcript && onTerminal && k.source == KeySource::Terminal;
  // An end of the process that bypasses the exit path still gives the terminal back.
  static bool restoreAtExit = std::atexit(RestoreTerminal) == 0;
  (void)restoreAtExit;
  s.keepScrolledOff = d.mode == DisplayMode::Transcript;
  d.started = true;
  d.lastDrawMs = 0;
  d.drawnChanges = s.changes - 1;  // the first refresh draws
}

void StartHiddenDisplay(Display& d, Screen& s) {
  InstallSignalHandlers();
  d.mode = DisplayMode::Hidden;
  s.keepScrolledOff = false;
  d.started = true;
}

namespace {

/// Acts on the job-control signals noted: a stop gives the terminal back and stops the process;
/// once continued, the terminal is taken again and the screen drawn whole; a resize draws it
/// whole at the terminal's new size.
void ServiceJobSignals(Display& d, const Screen& s) {
  if (!d.started) return;
  const bool terminal = d.mode == DisplayMode::Terminal;
  int noted = TakeJobSignals();
  if (noted & kJobStop) {
    // Stopped with the terminal as the program found it; continued, it is taken again.
    if (terminal) SuspendCursesScreen();
    SuspendKeyboard();
    StopProcess();
    noted |= TakeJobSignals() | kJobContinue;
  }
  if (noted & kJobContinue) ResumeKeyboard();
  if (terminal && (noted & (kJobContinue | kJobResize)) != 0) {
    RedrawCursesScreen(s);
    d.drawnChanges = s.changes;
    d.lastDrawMs = MonotonicMs();
  }
}

}  // namespace

bool DisplayDrawDue(const Display& d) {
  if (JobSignalPending()) return true;
  if (d.mode != DisplayMode::Terminal || !d.started) return false;
  return MonotonicMs() - d.lastDrawMs >= kDrawIntervalMs;
}

void RefreshDisplay(Display& d, const Screen& s, Speaker& sp, bool force) {
  if (JobSignalPending()) ServiceJobSignals(d, s);
  if (d.mode != DisplayMode::Terminal || !d.started) {
    sp.pendingBells = 0;  // nowhere to ring them
    return;
  }
  if (s.changes != d.drawnChanges) {
    long long now = MonotonicMs();
    if (force || now - d.lastDrawMs >= kDrawIntervalMs) {
      DrawCursesScreen(s);
      d.drawnChanges = s.changes;
      d.lastDrawMs = now;
    }
  }
  for (; sp.pendingBells > 0; --sp.pendingBells) RingCursesBell();
}

int ReadKey(Display& d, const Screen& s, Speaker& sp, Keyboard& k) {
  if (d.plainPrompts && d.started) {
    std::string rows = ScreenRowsText(s);
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    std::fflush(stdout);
  }
  for (;;) {
    RefreshDisplay(d, s, sp, true);  // acts on a job-control signal that ended the last wait
    int key = ReadKeyPress(k);
    if (key != kJobSignalKey) return key;
  }
}

void ShowCursor(Display& d, bool visible) {
  if (d.mode == DisplayMode::Terminal && d.started) SetCursesCursor(visible);
}

bool EndDisplay(Display& d, const Screen& s, std::string* transcriptOut) {
  bool shown = true;
  if (d.mode == DisplayMode::Terminal && d.started) {
    shown = EndCursesScreen(s);
  } else if (d.mode == DisplayMode::Transcript && d.started) {
    std::string transcript = ScreenTranscript(s);
    if (transcriptOut != nullptr) {
      *transcriptOut += transcript;
    } else {
      // Whatever went to standard output before through its buffer is written out first.
      shown = std::fflush(stdout) == 0 && WriteAll(STDOUT_FILENO, transcript);
    }
  }
  EndKeyboard();
  d.started = false;
  return shown;
}

bool WritePlainOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void WriteNoticeToTerminal(const Display& d, std::string_view line) {
  if (d.mode == DisplayMode::None || d.mode == DisplayMode::Terminal) return;
  if (isatty(STDERR_FILENO) != 1) return;
  WriteAll(STDERR_FILENO, std::string(line) + "\n");
}

void WriteDiagnostics(const Display& d, std::string_view lines) {
  if (d.mode == DisplayMode::None) return;
  WriteAll(STDERR_FILENO, lines);
}

}  // namespace qln
