// The run lock: held from before the scan to the end of the run, so that two runs (a scheduled
// one and the sysop's, say) never notify the same destinations twice.
#include "report/run_lock.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/doslock.h"
#include "dosfs/dossearch.h"
#include "report/lock_record.h"
#include "report/run_state.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// The wait from QLN_LOCK_WAIT (seconds, 0 for none), else the default.
int LockWaitSeconds() {
  std::string value = DosEnvironment("QLN_LOCK_WAIT");
  if (value.empty()) return kDefaultLockWaitSeconds;
  std::int32_t seconds = TextToNumber(value);
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

void LockNetmail(Run& run) {
  Console& con = run.console;
  const Text& dir = run.settings.netmailDir;
  const int wait = LockWaitSeconds();
  if (DosLockDirectory(con.machine.fs, dir, kLockFileName, wait) == kOk) {
    TakeOverLockRecord(run);
    return;
  }
  EndOnPendingSignal();  // a signal that ended the wait ends the run as signals do
  Text what("Another run holds ");
  what += dir;
  what += kLockFileName;
  what += " (waited ";
  what += NumberToText(wait);
  what += " seconds), exiting...";
  ConsoleWriteLine(con, Text("\x1b[1;31m") + what);
  LogLine(con.log, Text(" x ") + what);
  ReportFailure(con.failures, "", what);
  throw ProgramEnd{kFatalStatus};
}

}  // namespace qln
