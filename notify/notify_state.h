// What the notifications keep through a run: whether they are on, the locks and records they
// hold, what was decided for each destination, and what a dry run would have written.
#pragma once

#include "notify/dry_run.h"
#include "notify/lock_record.h"
#include "notify/notify_outcome.h"
#include "notify/notify_record.h"

namespace qln {

/// The notification state of one run.
struct NotifyState {
  bool enabled = false;           ///< line 11 is not 0
  bool locksHeld = false;         ///< the run lock (and the records) taken for notifications
  bool templateReported = false;  ///< standard error heard that the template cannot be read
  Text lockFailure;  ///< why the run lock's entry is not trusted: no notification from this run
  Text lockSubject;  ///< the run lock's file as messages name it
  bool openDirectorySaid = false;  ///< the log heard that the lock's directory lets anyone in
  NotifyRecords records;           ///< when each destination last got a notification (NotifyEvery)
  LockRecord lockRecord;           ///< what the run this one waited for notified
  NotifyOutcomes outcomes;         ///< what the notification check decided, per destination
  DryRunNotices dryRunNotices;     ///< --dry-run: the notifications due, written or held back
};

}  // namespace qln
