// The record a run keeps in its run lock's file: who holds the lock, and the destinations it
// notified, so that a run that had to wait for the lock does not notify them a second time.
#pragma once

#include <string_view>
#include <vector>

#include "msgbase/address.h"
#include "util/dates.h"
#include "util/text.h"

namespace qln {

struct Run;

/// What a run learnt from the record of the run it waited for.
struct LockRecord {
  std::vector<NodeAddress> waitedFor;  ///< the destinations that run notified (or passed on)
};

/// The destinations a record's text names: every line that is not a comment, by its first word.
std::vector<NodeAddress> ParseLockRecord(std::string_view text);
/// The first line of a run's record: its process and when it took the lock.
Text LockRecordHeading(long processId, const LocalTime& since);

/// Once the lock is held: a run that had to wait for it keeps what the run before it recorded;
/// then the record becomes this run's own, holding what it kept.
void TakeOverLockRecord(Run& run);
/// Whether the run this one waited for notified dest (said in the log).
bool NotifiedByWaitedRun(Run& run, const NodeAddress& dest);
/// Adds dest, just notified, to this run's record.
void RecordNotification(Run& run, const NodeAddress& dest);

}  // namespace qln
