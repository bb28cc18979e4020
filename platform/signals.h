// Interrupting signals (SIGINT, SIGTERM, SIGHUP): the handlers only note the signal; the program
// notices it when it writes or waits for a key and unwinds to its one exit path.
#pragma once

namespace qln {

/// Installs the noting handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGXFSZ (once; later
/// calls do nothing).
void InstallSignalHandlers();
/// The number of the signal that arrived, 0 when none has.
int PendingSignal();
/// Forgets a noted signal (for tests that raise one on purpose).
void ClearPendingSignal();

}  // namespace qln
