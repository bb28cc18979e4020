// The destination table: one entry per destination, filled by the scan in the order met.
#include "report/hold_table.h"

namespace qln {

void TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                  std::int64_t bytes, std::uint32_t files) {
  for (int i = 1; i <= t.entryCount; ++i) {
    HoldEntry& e = t.entry[i];
    if (e.destination == destination) {
      if (stamp < e.oldestStamp) e.oldestStamp = stamp;
      e.bytes += bytes;
      e.files += files;
      return;
    }
  }
  // A new destination: the next free entry, or entry 350 replaced as a whole when all are used.
  if (t.entryCount < kHoldEntries) ++t.entryCount;
  HoldEntry& e = t.entry[t.entryCount];
  e.destination = destination;
  e.oldestStamp = stamp;
  e.bytes = bytes;
  e.files = files;
  e.listed = false;
}

}  // namespace qln
