// One run at a time writes into a netmail directory: the run lock, held only while the run may
// write notifications there, and the records of NotifyEvery taken with it.
#pragma once

#include <string_view>

namespace qln {

struct Run;

/// The lock file in the netmail directory (created as "qln.lck"; never a message name).
constexpr std::string_view kLockFileName = "QLN.LCK";
/// The seconds a run waits for another run's lock when QLN_LOCK_WAIT does not say.
constexpr int kDefaultLockWaitSeconds = 60;

/// The seconds this run waits for another run's lock: QLN_LOCK_WAIT (a whole number of seconds, 0
/// for none), else the default; a value that is not a whole number is said on standard error
/// once, and the default serves.
int LockWaitSeconds(Run& run);
/// Whether this run may write a notification at all: notifications are on and a name list entry
/// is marked for them. A run that may not never takes the run lock.
bool MayNotify(const Run& run);
/// Whether the run can wait for a key while it writes the report (an interactive run on a screen
/// that someone sees): such a run takes the lock for each notification, never across a wait.
bool MayWaitForKeys(const Run& run);

/// Takes what writing notifications needs, when the run does not hold it yet: the run lock of the
/// netmail directory, waiting for another run's (when the wait runs out the run ends, said on the
/// screen, in the log and on standard error, with exit status 1); the run lock's record; the
/// stale temporary files of the netmail directory removed; and under NotifyEvery the records,
/// read under their own lock. True when it took them now: the caller gives them back with
/// GiveBackNotifyLocks. A dry run takes nothing.
bool TakeNotifyLocks(Run& run);
/// Writes the records back and gives the records' lock and the run lock back.
void GiveBackNotifyLocks(Run& run);

}  // namespace qln
