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

/// Takes entry 350's destination out of the index. Emptying its slot breaks no other search: the
/// entry is always the newest in the index (its predecessor in entry 350 left it before it came),
/// so its slot was free when every other entry found its own, and no other search passes it.
void UnindexLast(HoldTable& t) { t.index[FindSlot(t, t.entry[kHoldEntries].destination)] = 0; }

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
  // A new destination: the next free entry, or entry 350 replaced as a whole when all are used
  // (its old destination leaves the index, which moves the free slot the search found).
  if (t.entryCount == kHoldEntries) {
    UnindexLast(t);
    s = FindSlot(t, destination);
  } else {
    ++t.entryCount;
  }
  HoldEntry& e = t.entry[t.entryCount];
  e.destination = destination;
  e.oldestStamp = stamp;
  e.bytes = bytes;
  e.files = files;
  e.listed = false;
  t.index[s] = static_cast<std::uint16_t>(t.entryCount);
}

}  // namespace qln
