// The run lock: held only while a run may write notifications into the netmail directory (and
// while it removes what a run that has gone left there), so that two runs (a scheduled one and
// the sysop's, say) never notify the same destinations twice, and a run that writes nothing there
// never makes another wait.
#include "notify/run_lock.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/doslock.h"
#include "dosfs/dossearch.h"
#include "dosfs/dostemp.h"
#include "notify/lock_record.h"
#include "notify/name_list.h"
#include "notify/notify_record.h"
#include "notify/notify_settings.h"
#include "notify/notify_state.h"
#include "pc/display.h"
#include "pc/screen.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// The longest wait QLN_LOCK_WAIT may ask for: a day.
constexpr std::int32_t kLongestLockWait = 86400;

/// The wait QLN_LOCK_WAIT asks for, or -1 when it is no whole number of seconds.
std::int32_t ParseLockWait(std::string_view value) {
  std::int32_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    seconds = seconds * 10 + (c - '0');
    if (seconds > kLongestLockWait) return -1;
  }
  return seconds;
}

/// Ends the run when another run held the lock through the whole wait.
[[noreturn]] void GiveUpWaiting(Console& con, const Text& netmailDir, int wait) {
  EndOnPendingSignal();  // a signal that ended the wait ends the run as signals do
  Text what("Another run holds ");
  what += netmailDir;
  what += kLockFileName;
  what += " (waited ";
  what += NumberToText(wait);
  what += " seconds), exiting...";
  // On a row of its own, not after the status line of the scan.
  if (con.machine.screen.cursorCol > 1) ScreenNewLine(con);
  ConsoleWriteLine(con, Text("\x1b[1;31m") + what);
  LogLine(con.log, Text(" x ") + what);
  ReportFailure(con.failures, "", what);
  throw ProgramEnd{kFatalStatus};
}

/// The process that holds the lock, from the first line of its record ("; QLN run 1234 holds
/// the lock since ..."); 0 when the record does not say.
long HolderProcess(std::string_view record) {
  constexpr std::string_view kHeading = "; QLN run ";
  if (record.substr(0, kHeading.size()) != kHeading) return 0;
  long pid = 0;
  for (std::size_t i = kHeading.size(); i < record.size() && record[i] >= '0' && record[i] <= '9';
       ++i)
    if ((pid = pid * 10 + (record[i] - '0')) > 0x7FFFFFFF) return 0;
  return pid;
}

/// What a run says when it must wait for another run's lock.
struct WaitNotice {
  Console& con;
  const Text& netmailDir;
  int wait;
};

/// Said at once when the wait begins, in place of the scan's stale status line (or, while an
/// interactive listing is on the screen, on a row of its own), in the log, and on a terminal's
/// standard error: "waiting up to 60 s for the run of process 1234, which holds ...".
void TellWaiting(void* context, std::string_view, std::string_view record) {
  WaitNotice& n = *static_cast<WaitNotice*>(context);
  Console& con = n.con;
  const long pid = HolderProcess(record);
  Text what =
      Text("waiting up to ") + NumberToText(n.wait).view() + " s for the run " +
      (pid > 0 ? Text("of process ") + NumberToText(pid).view() + ", which" : Text("that")) +
      " holds " + n.netmailDir + kLockFileName;
  if (MayWaitForKeys(con)) {
    if (con.machine.screen.cursorCol > 1) ScreenNewLine(con);
    ConsoleWriteLine(con, Text("\x1b[1;33m") + what);
  } else {
    static const std::string kBlanks(79, ' ');
    const std::size_t shown = what.size() < kBlanks.size() ? what.size() : kBlanks.size();
    ConsoleWrite(con, Text("\x1b[1;33m\x1b[1;1H") + what + std::string_view(kBlanks).substr(shown));
  }
  // Drawn now: the run sleeps through the wait, and nothing else would draw it.
  RefreshDisplay(con.machine.display, con.machine.screen, con.machine.speaker, true);
  LogLine(con.log, Text(" x ") + what);
  FlushRunFiles(con);
  WriteNoticeToTerminal(con.machine.display, Text("qln: ") + what);
}

}  // namespace

int ReadLockWait(Console& con) {
  const std::string& value = con.machine.environment.lockWait;
  std::int32_t seconds = value.empty() ? kDefaultLockWaitSeconds : ParseLockWait(value);
  if (seconds < 0) {
    ReportFailure(con.failures, "QLN_LOCK_WAIT",
                  Text("\"") + CutTo(value, 40).view() +
                      "\" is not a whole number of seconds, the default " +
                      NumberToText(kDefaultLockWaitSeconds).view() + " serves");
    seconds = kDefaultLockWaitSeconds;
  }
  return seconds;
}

bool MayNotify(const NotifyState& state, const NameList& names) {
  if (!state.enabled) return false;
  for (const NameEntry& entry : names.entry)
    if (entry.writeMsg) return true;
  return false;
}

bool MayWaitForKeys(const Console& con) { return !con.reportToFiles && !con.screenUnseen; }

void SayLockNotTrusted(Console& con, const Text& subject, const DosLock& lock, Text& failure) {
  if (!failure.empty()) return;  // said once a run
  failure = Text(DosLockDoubtText(lock.doubt));
  const std::string fix = DosLockFix(lock);
  const Text what =
      subject + " is not trusted (" + failure.view() + "): no notification from this run; " + fix;
  LogLine(con.log, Text(" x ") + what);
  ReportFailure(
      con.failures, subject,
      Text("not trusted (") + failure.view() + "), no notification from this run: " + fix);
}

bool TakeNotifyLocks(Console& con, const Text& netmailDir, const NotifySettings& s,
                     NotifyState& state) {
  DosFs& fs = con.machine.fs;
  if (state.locksHeld || s.dryRun) return false;  // a dry run takes no lock
  const Text& dir = netmailDir;
  const int wait = s.lockWaitSeconds;
  DosLock seen;
  WaitNotice notice{con, dir, wait};
  const DosLockWaiting waiting{TellWaiting, &notice};
  const int rc = DosLockDirectory(fs, dir, kLockFileName, wait, &seen, &waiting);
  if (rc == kLockViolation) GiveUpWaiting(con, dir, wait);
  state.locksHeld = true;
  state.lockSubject = dir + kLockFileName;
  // An entry at the lock's name that is not the mail system's: either run could be the one that
  // holds "the" lock, so this one writes nothing.
  if (seen.doubt != LockDoubt::kNone) {
    SayLockNotTrusted(con, state.lockSubject, seen, state.lockFailure);
    return true;
  }
  if (seen.openDirectory && fs.lockFd >= 0 && !state.openDirectorySaid) {
    state.openDirectorySaid = true;
    LogLine(con.log, Text(" x ") + state.lockSubject + ": the directory lets anyone in (" +
                         DosLockFix(seen) + ")");
  }
  TakeOverLockRecord(con, state.lockRecord);
  // Under the lock no other run writes here: what a run that has gone left half-written goes.
  DosRemoveStaleTemporaries(fs, dir);
  ReadNotifyRecords(con, s, state.records);
  return true;
}

void GiveBackNotifyLocks(Console& con, const NotifySettings& s, NotifyState& state, bool last) {
  if (!state.locksHeld) return;
  WriteNotifyRecords(con, s, state.records, last);
  DosReleaseLock(con.machine.fs);
  state.locksHeld = false;
}

int TakeRunLockAlone(Console& con, const Text& netmailDir, int waitSeconds) {
  WaitNotice notice{con, netmailDir, waitSeconds};
  const DosLockWaiting waiting{TellWaiting, &notice};
  const int rc =
      DosLockDirectory(con.machine.fs, netmailDir, kLockFileName, waitSeconds, nullptr, &waiting);
  if (rc == kLockViolation) EndOnPendingSignal();  // a signal that ended the wait ends the run
  return rc == kLockViolation ? rc : kOk;
}

void GiveBackRunLockAlone(Console& con) { DosReleaseLock(con.machine.fs); }

void FoldNotifyRecords(Console& con, const NotifySettings& s, NotifyState& state) {
  if (!state.records.toFold || state.records.open || s.dryRun) return;
  ReadNotifyRecords(con, s, state.records);
  WriteNotifyRecords(con, s, state.records, true);
}

}  // namespace qln
