// What the notification check decided for each destination it looked at in a run, for the JSON
// document: written, skipped and why, held back by NotifyEvery, or not due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

/// How the notification check ended for one destination.
enum class NotifyOutcomeKind : std::uint8_t {
  kNotDue,    ///< marked, but neither its bytes nor its age asked for one
  kWritten,   ///< a notification was written
  kSkipped,   ///< one was due but not written (why says it)
  kHeldBack,  ///< one was due, but the last was less than NotifyEvery days ago
};

/// The outcome for one destination of the destination table.
struct NotifyOutcome {
  NodeAddress destination;  ///< the destination table's (its row)
  NodeAddress notified;     ///< where the notification goes: the destination, or its AKA
  NotifyOutcomeKind kind = NotifyOutcomeKind::kNotDue;
  Text file;                         ///< written: the message's path as the log shows it
  std::uint16_t number = 0;          ///< written: its message number
  Text why;                          ///< skipped: the reason, as the screen and the log say it
  int year = 0, month = 0, day = 0;  ///< held back: the date of the last notification
};

/// The outcomes of a run, in the order the report's rows came.
struct NotifyOutcomes {
  std::vector<NotifyOutcome> entry;
  std::unordered_map<std::uint64_t, std::size_t> at;  ///< entry number by AddressKey
};

/// Notes the outcome for its destination (a later check of the same destination replaces it).
void NoteNotifyOutcome(NotifyOutcomes& outcomes, const NotifyOutcome& outcome);
/// The outcome noted for destination, or nullptr when the check never looked at it.
const NotifyOutcome* FindNotifyOutcome(const NotifyOutcomes& outcomes,
                                       const NodeAddress& destination);

}  // namespace qln
