// The destination table: one entry per destination, filled by the scan in the order met.
#include "scan/hold_table.h"

namespace qln {

namespace {

/// The index slot where the search for a destination starts, for an index of `slots` slots.
std::size_t HashSlot(const NodeAddress& a, std::size_t slots) {
  const std::uint64_t key = AddressKey(a) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(key >> 32) & (slots - 1);
}

/// The slot that holds the destination's entry, or the free slot where it would go.
std::size_t FindSlot(const HoldTable& t, const NodeAddress& destination) {
  const std::size_t mask = t.index.size() - 1;
  std::size_t s = HashSlot(destination, t.index.size());
  while (t.index[s] != kFreeSlot && !(t.entry[t.index[s]].destination == destination))
    s = (s + 1) & mask;
  return s;
}

/// Doubles the index and puts every entry back into it.
void GrowIndex(HoldTable& t) {
  t.index.assign(t.index.size() * 2, kFreeSlot);
  for (std::size_t i = 0; i < t.entry.size(); ++i)
    t.index[FindSlot(t, t.entry[i].destination)] = static_cast<std::uint32_t>(i);
}

}  // namespace

std::uint8_t FlavourBitOf(char flavour) {
  switch (flavour) {
    case 'h':
      return kFlavourHold;
    case 'o':
      return kFlavourNormal;
    case 'c':
      return kFlavourCrash;
    case 'd':
      return kFlavourDirect;
    case 'i':
      return kFlavourImmediate;
    default:
      return 0;
  }
}

HoldEntry& TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                        std::int64_t bytes, std::uint32_t files) {
  std::size_t s = FindSlot(t, destination);
  if (t.index[s] != kFreeSlot) {
    HoldEntry& e = t.entry[t.index[s]];
    if (stamp < e.oldestStamp) e.oldestStamp = stamp;
    e.bytes += bytes;
    e.files += files;
    return e;
  }
  // A new destination: the next entry. The index keeps at least half its slots free, so that a
  // search ends soon.
  HoldEntry e;
  e.destination = destination;
  e.oldestStamp = stamp;
  e.bytes = bytes;
  e.files = files;
  t.entry.push_back(e);
  if (t.entry.size() * 2 > t.index.size()) {
    GrowIndex(t);
  } else {
    t.index[s] = static_cast<std::uint32_t>(t.entry.size() - 1);
  }
  return t.entry.back();
}

void KeepItem(HoldTable& t, const HoldEntry& e, char kind, std::string_view name,
              std::int64_t size) {
  if (!t.keepItems) return;
  t.items.push_back(
      {static_cast<std::uint32_t>(&e - t.entry.data()), kind, std::string(name), size});
}

void KeepFoundFiles(HoldTable& t, const HoldEntry& e, const std::vector<FoundFile>& found) {
  for (const FoundFile& f : found) KeepItem(t, e, 'f', f.path, f.size);
}

MailerFlags& FlagsOf(HoldTable& t, HoldEntry& e) {
  if (e.flags == kNoFlags) {
    e.flags = static_cast<std::uint32_t>(t.flags.size());
    t.flags.emplace_back();
  }
  return t.flags[e.flags];
}

const MailerFlags* FindFlags(const HoldTable& t, const HoldEntry& e) {
  return e.flags == kNoFlags ? nullptr : &t.flags[e.flags];
}

}  // namespace qln
