// The destination table: per destination the oldest stamp, bytes and files waiting.
#pragma once

#include <array>
#include <cstdint>

#include "msgbase/address.h"

namespace qln {

/// What waits for one destination.
struct HoldEntry {
  NodeAddress destination;        ///< where the messages go
  std::uint32_t oldestStamp = 0;  ///< compared unsigned: smaller is older
  std::int64_t bytes = 0;         ///< of the attached files found
  std::uint32_t files = 0;        ///< attached files found
  bool listed = false;            ///< a name list row showed it
};

/// The most destinations the table holds.
constexpr int kHoldEntries = 350;

/// Entries 1 to entryCount in the order their destinations were first met.
struct HoldTable {
  std::array<HoldEntry, kHoldEntries + 1> entry{};  ///< 1 to 350
  int entryCount = 0;
};

/// Adds one waiting message to its destination's entry (a new destination beyond the 350th
/// replaces entry 350).
void TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                  std::int64_t bytes, std::uint32_t files);

}  // namespace qln
