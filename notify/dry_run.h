// qln --dry-run: what the run would have written, gathered while it writes nothing, and listed
// at its end.
#pragma once

#include <cstdint>
#include <vector>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Console;
struct NotifySettings;
struct NotifyState;

/// One notification that was due in a run that writes nothing.
struct WouldNotify {
  NodeAddress destination;       ///< the row's destination
  NodeAddress notified;          ///< where it would go: the destination, or its AKA
  Text name;                     ///< the name list entry's name
  std::int64_t bytes = 0;        ///< the bytes waiting
  std::int32_t days = 0;         ///< the age of the oldest message in days
  bool heldBack = false;         ///< the notification records hold it back (NotifyEvery)
  std::int32_t lastDaysAgo = 0;  ///< held back: the last notification was this many days ago
};

/// The notifications a dry run would have written, and those the records would have held back.
struct DryRunNotices {
  std::vector<WouldNotify> entry;
};

/// Lists, on the screen after the report, each notification the run would have written (what
/// made it due) and each that the records would have held back.
void ListDryRunNotices(Console& con, const NotifySettings& s, const NotifyState& state);

}  // namespace qln
