// Interrupting signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the handlers only note the signal; the
// program notices it when it writes or waits for a key and unwinds to its one exit path. Job
// control (SIGTSTP, SIGCONT) and a resized terminal (SIGWINCH) are noted the same way, for the
// display to act on when it next draws or waits.
#pragma once

namespace qln {

/// The job-control signals the display acts on, as bits.
enum JobSignal : int {
  kJobStop = 1,      ///< SIGTSTP: give the terminal back and stop
  kJobContinue = 2,  ///< SIGCONT: take the terminal again and redraw
  kJobResize = 4,    ///< SIGWINCH: the terminal changed its size
};

/// Installs the noting handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and
/// SIGWINCH and ignores SIGXFSZ and SIGPIPE (once; later calls do nothing).
void InstallSignalHandlers();
/// The number of the signal that arrived, 0 when none has.
int PendingSignal();
/// Forgets a noted signal (for tests that raise one on purpose).
void ClearPendingSignal();
/// Whether a job-control signal was noted and not yet taken.
bool JobSignalPending();
/// The job-control signals noted since the last call, as JobSignal bits; they are forgotten.
int TakeJobSignals();
/// Stops the process as a SIGTSTP without a handler would; returns once it is continued.
void StopProcess();

}  // namespace qln
