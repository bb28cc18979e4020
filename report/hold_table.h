// The destination table: per destination the oldest stamp, bytes and files waiting.
#pragma once

#include <cstdint>
#include <vector>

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

/// Slots of the table's index at first: a power of two, doubled whenever half are taken.
constexpr std::size_t kHoldIndexSlots = 1024;

/// Entries 1 to entryCount in the order their destinations were first met (as many as there
/// are), and an index that finds a destination's entry without looking at every entry.
struct HoldTable {
  std::vector<HoldEntry> entry = std::vector<HoldEntry>(1);  ///< 1 to entryCount; 0 unused
  int entryCount = 0;
  std::vector<std::uint32_t> index = std::vector<std::uint32_t>(kHoldIndexSlots);  ///< 0 free
};

/// Adds one waiting message to its destination's entry, a new destination at the end.
void TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                  std::int64_t bytes, std::uint32_t files);

}  // namespace qln
