// One run at a time writes into a netmail directory: the run lock, held only while the run may
// write notifications there, and the records of NotifyEvery taken with it.
#pragma once

#include <string_view>

#include "util/text.h"

namespace qln {

struct Console;
struct NameList;
struct NotifySettings;
struct NotifyState;

/// The lock file in the netmail directory (created as "qln.lck"; never a message name).
constexpr std::string_view kLockFileName = "QLN.LCK";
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
/// said on the screen, in the log and on standard error, with exit status 1); the run lock's
/// record; the stale temporary files of the netmail directory removed; and under NotifyEvery the
/// records, read under their own lock. True when it took them now: the caller gives them back with
/// GiveBackNotifyLocks. A dry run takes nothing.
bool TakeNotifyLocks(Console& con, const Text& netmailDir, const NotifySettings& s,
                     NotifyState& state);
/// Writes the records back and gives the records' lock and the run lock back.
void GiveBackNotifyLocks(Console& con, const NotifySettings& s, NotifyState& state);

}  // namespace qln
