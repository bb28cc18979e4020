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

/// Slots of the table's index: a power of two well above the number of entries.
constexpr int kHoldIndexSlots = 1024;

/// Entries 1 to entryCount in the order their destinations were first met, and an index that
/// finds a destination's entry without looking at every entry.
struct HoldTable {
  std::array<HoldEntry, kHoldEntries + 1> entry{};  ///< 1 to 350
  int entryCount = 0;
  std::array<std::uint16_t, kHoldIndexSlots> index{};  ///< entry numbers by address hash; 0 free
};

/// Adds one waiting message to its destination's entry (a new destination beyond the 350th
/// replaces entry 350).
void TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                  std::int64_t bytes, std::uint32_t files);

}  // namespace qln
