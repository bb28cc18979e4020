// The noting signal handlers.
#include "host/signals.h"

#include <signal.h>

#include <initializer_list>

namespace qln {
namespace {

// The only state a signal handler may touch: written by the handler, read by the program.
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t stopNoted = 0;
volatile sig_atomic_t continueNoted = 0;
volatile sig_atomic_t resizeNoted = 0;
bool installed = false;

extern "C" void NoteSignal(int sig) { pendingSignal = sig; }

extern "C" void NoteJobSignal(int sig) {
  volatile sig_atomic_t& noted = sig == SIGTSTP   ? stopNoted
                                 : sig == SIGCONT ? continueNoted
                                                  : resizeNoted;
  noted = 1;
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = NoteSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns with EINTR and sees the signal
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // Installed before curses starts, so that curses leaves job control to the program: the
  // terminal is given back and taken again by the display, which knows both settings.
  struct sigaction job = sa;
  job.sa_handler = NoteJobSignal;
  job.sa_flags = SA_RESTART;  // a stop or a resize ends no write or wait of the program
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaction(sig, &job, nullptr);
  // A write beyond the file size limit then fails with an error that the run reports and
  // cleans up after, instead of killing the process in the middle of a file.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  // A reader of standard output that has gone (a closed pipe) makes the write fail, and the run
  // says so and ends with its status, instead of being killed before its log is closed.
  sigaction(SIGPIPE, &ignore, nullptr);
}

int PendingSignal() { return pendingSignal; }

void ClearPendingSignal() { pendingSignal = 0; }

bool JobSignalPending() { return stopNoted != 0 || continueNoted != 0 || resizeNoted != 0; }

int TakeJobSignals() {
  // Each flag is cleared as it is taken: one that comes again meanwhile is the same event.
  int noted = 0;
  if (stopNoted != 0) {
    stopNoted = 0;
    noted |= kJobStop;
  }
  if (continueNoted != 0) {
    continueNoted = 0;
    noted |= kJobContinue;
  }
  if (resizeNoted != 0) {
    resizeNoted = 0;
    noted |= kJobResize;
  }
  return noted;
}

void StopProcess() {
  struct sigaction plain = {};
  struct sigaction noting = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, &noting);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  sigaction(SIGTSTP, &noting, nullptr);
}

}  // namespace qln
