// One run at a time writes into a netmail directory: the run lock, held only while the run may
// write notifications there, and the records of NotifyEvery taken with it.
#pragma once

#include <string_view>

#include "util/text.h"

namespace qln {

struct Console;
struct DosLock;
struct NameList;
struct NotifySettings;
struct NotifyState;

/// The lock file in the netmail directory, by its name on disk (never a message name).
constexpr std::string_view kLockFileName = "qln.lck";
/// The seconds a run waits for another run's lock: QLN_LOCK_WAIT (a whole number of seconds, 0
/// for none), else kDefaultLockWaitSeconds; a value that is not a whole number is said on
/// standard error, and the default serves. Read once, when the report run starts.
int ReadLockWait(Console& con);
/// Whether this run may write a notification at all: notifications are on and a name list entry
/// is marked for them. A run that may not never takes the run lock.
bool MayNotify(const NotifyState& state, const NameList& names);
/// Whether the run can wait for a key while it writes the report (an interactive run on a screen
/// that someone sees): such a run takes the lock for each notification, never across a wait.
bool MayWaitForKeys(const Console& con);

/// Takes what writing notifications needs, when the run does not hold it yet: the run lock of the
/// netmail directory netmailDir, waiting for another run's (when the wait runs out the run ends,
/// said on the screen, in the log and on standard error, with exit status 1; when its entry is
/// not trusted, lockFailure says why and no notification is written); the run lock's
/// record; the stale temporary files of the netmail directory removed; and under NotifyEvery the
/// records, read under their own lock. True when it took them now: the caller gives them back with
/// GiveBackNotifyLocks. A dry run takes nothing.
bool TakeNotifyLocks(Console& con, const Text& netmailDir, const NotifySettings& s,
                     NotifyState& state);
/// A lock whose entry is not trusted (dosfs/doslock.h): said once in the log and on standard
/// error, with the lock file subject, why it is not trusted and the command that fixes
/// it; failure gets the reason, and every due notification of the run is skipped with it.
void SayLockNotTrusted(Console& con, const Text& subject, const DosLock& lock, Text& failure);
/// Gives the records' lock and the run lock back; at the run's last (last), with the records
/// written back whole with what this run's journal added.
void GiveBackNotifyLocks(Console& con, const NotifySettings& s, NotifyState& state, bool last);
/// For a run that holds no run lock: takes it for a moment (to write the JsonFile under it),
/// waiting for another run's up to waitSeconds. 0 when held, or when none can be had (a missing
/// directory, an entry that is not trusted); 33 when another run held it through the wait.
int TakeRunLockAlone(Console& con, const Text& netmailDir, int waitSeconds);
/// Gives back what TakeRunLockAlone took.
void GiveBackRunLockAlone(Console& con);
/// At the run's end, when a run that took the locks for each notification left journal lines of
/// its own: takes the records' lock once more and writes them back whole.
void FoldNotifyRecords(Console& con, const NotifySettings& s, NotifyState& state);

}  // namespace qln
