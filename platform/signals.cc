// The noting signal handlers.
#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

namespace qln {
namespace {

// The only state a signal handler may touch: written by the handler, read by the program.
volatile sig_atomic_t pendingSignal = 0;
bool installed = false;

extern "C" void NoteSignal(int sig) { pendingSignal = sig; }

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = NoteSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns with EINTR and sees the signal
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A write beyond the file size limit then fails with an error that the run reports and
  // cleans up after, instead of killing the process in the middle of a file.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

int PendingSignal() { return pendingSignal; }

void ClearPendingSignal() { pendingSignal = 0; }

}  // namespace qln
