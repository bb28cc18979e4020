// The destination table: one entry per destination, filled by the scan in the order met.
#include "report/hold_table.h"

namespace qln {

namespace {

/// The index slot where the search for a destination starts.
std::size_t HashSlot(const NodeAddress& a) {
  std::uint64_t key = (std::uint64_t{a.zone} << 48) | (std::uint64_t{a.net} << 32) |
                      (std::uint64_t{a.node} << 16) | a.point;
  key *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(key >> 54) & (kHoldIndexSlots - 1);
}

/// The slot that holds the destination's entry, or the free slot where it would go.
std::size_t FindSlot(const HoldTable& t, const NodeAddress& destination) {
  std::size_t s = HashSlot(destination);
  while (t.index[s] != 0 && !(t.entry[t.index[s]].destination == destination))
    s = (s + 1) & (kHoldIndexSlots - 1);
  return s;
}

/// Indexes entries 1 to entryCount afresh (after entry 350 changed its destination).
void Reindex(HoldTable& t) {
  t.index.fill(0);
  for (int i = 1; i <= t.entryCount; ++i) {
    std::size_t s = FindSlot(t, t.entry[i].destination);
    if (t.index[s] == 0) t.index[s] = static_cast<std::uint16_t>(i);
  }
}

}  // namespace

void TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                  std::int64_t bytes, std::uint32_t files) {
  std::size_t s = FindSlot(t, destination);
  if (t.index[s] != 0) {
    HoldEntry& e = t.entry[t.index[s]];
    if (stamp < e.oldestStamp) e.oldestStamp = stamp;
    e.bytes += bytes;
    e.files += files;
    return;
  }
  // A new destination: the next free entry, or entry 350 replaced as a whole when all are used.
  const bool replacing = t.entryCount == kHoldEntries;
  if (!replacing) ++t.entryCount;
  HoldEntry& e = t.entry[t.entryCount];
  e.destination = destination;
  e.oldestStamp = stamp;
  e.bytes = bytes;
  e.files = files;
  e.listed = false;
  if (replacing) {
    Reindex(t);
  } else {
    t.index[s] = static_cast<std::uint16_t>(t.entryCount);
  }
}

}  // namespace qln
