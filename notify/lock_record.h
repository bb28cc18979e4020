// The record a run keeps in its run lock's file: who holds the lock, and the destinations it
// notified, so that a run that had to wait for the lock does not notify them a second time.
#pragma once

#include <string_view>
#include <vector>

#include "msgbase/address.h"
#include "util/dates.h"
#include "util/text.h"

namespace qln {

struct Console;

/// What a run learnt from the records of the runs it waited for, and what it notified itself.
struct LockRecord {
  std::vector<NodeAddress> waitedFor;  ///< the destinations those runs notified (or passed on)
  std::vector<NodeAddress> notified;   ///< the destinations this run notified
  Text heading;                        ///< this run's first line, made when it first took the lock
};

/// The destinations a record's text names: every line that is not a comment, by its first word.
std::vector<NodeAddress> ParseLockRecord(std::string_view text);

/// Once the lock is held: a run that had to wait for it keeps what the run before it recorded, and
/// so does a run that takes it again when another run held it in between (an interactive run
/// takes it for each notification); then the record becomes this run's own, holding what it
/// kept and what it notified.
void TakeOverLockRecord(Console& con, LockRecord& record);
/// Whether the run this one waited for notified dest (said in the log).
bool NotifiedByWaitedRun(Console& con, const LockRecord& record, const NodeAddress& dest);
/// Adds dest, just notified, to this run's record.
void RecordNotification(Console& con, LockRecord& record, const NodeAddress& dest);

}  // namespace qln
