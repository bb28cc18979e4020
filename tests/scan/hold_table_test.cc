// The destination table: tallies per destination, as many destinations as there are.
#include "scan/hold_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qln {
namespace {

NodeAddress Node(std::uint16_t node, std::uint16_t zone = 2) { return {zone, 280, node, 0}; }

TEST(HoldTable, TalliesPerDestinationKeepingTheOldestStamp) {
  auto t = std::make_unique<HoldTable>();
  TallyMessage(*t, Node(5), 0x5A000000u, 100, 1);
  TallyMessage(*t, Node(5, 1), 0x10000000u, 7, 1);  // another zone, another destination
  TallyMessage(*t, Node(5), 0x59000000u, 0, 0);     // older, no files
  TallyMessage(*t, Node(5), 0xA0000000u, 50, 2);    // newer (a year past 2060)
  ASSERT_EQ(t->entry.size(), 2u);
  EXPECT_EQ(t->entry[0].destination, Node(5));
  EXPECT_EQ(t->entry[0].oldestStamp, 0x59000000u);
  EXPECT_EQ(t->entry[0].bytes, 150);
  EXPECT_EQ(t->entry[0].files, 3u);
  EXPECT_EQ(t->entry[1].destination, Node(5, 1));
}

TEST(HoldTable, BytesBeyond32Bits) {
  auto t = std::make_unique<HoldTable>();
  TallyMessage(*t, Node(5), 1, 3'000'000'000LL, 1);
  TallyMessage(*t, Node(5), 1, 3'000'000'000LL, 1);
  EXPECT_EQ(t->entry[0].bytes, 6'000'000'000LL);
}

// Far more destinations than a DOS table held (a hub's outbound has thousands): each keeps an
// entry of its own, in the order met.
TEST(HoldTable, EveryDestinationKeepsItsEntry) {
  auto t = std::make_unique<HoldTable>();
  for (std::uint16_t i = 1; i <= 5000; ++i) TallyMessage(*t, Node(i), 5, i, 1);
  TallyMessage(*t, Node(350), 3, 1, 1);
  TallyMessage(*t, Node(4999), 9, 1, 1);
  ASSERT_EQ(t->entry.size(), 5000u);
  for (std::uint16_t i = 1; i <= 5000; ++i) ASSERT_EQ(t->entry[i - 1].destination, Node(i)) << i;
  EXPECT_EQ(t->entry[349].bytes, 351);  // node 350
  EXPECT_EQ(t->entry[349].oldestStamp, 3u);
  EXPECT_EQ(t->entry[350].bytes, 351);
  EXPECT_EQ(t->entry[4998].bytes, 5000);  // node 4999
  EXPECT_EQ(t->entry[4998].files, 2u);
  EXPECT_EQ(t->entry[4998].oldestStamp, 5u);
}

// Thousands of destinations, many met again, tallied into the table and into a plain list that
// follows the same rules by searching every entry: the two agree entry by entry, so that the
// index finds every destination the table holds and none it dropped.
TEST(HoldTable, TheIndexAgreesWithASearchOfEveryEntry) {
  struct Plain {
    NodeAddress destination;
    std::uint32_t oldest;
    std::int64_t bytes;
  };
  auto t = std::make_unique<HoldTable>();
  std::vector<Plain> plain;
  std::uint64_t seed = 12345;
  for (int m = 0; m < 60000; ++m) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Few zones and nets, so that addresses crowd into runs of the index's slots.
    NodeAddress a{static_cast<std::uint16_t>(1 + (seed >> 60) % 3), 280,
                  static_cast<std::uint16_t>((seed >> 40) % 1500),
                  static_cast<std::uint16_t>((seed >> 30) % 2)};
    std::uint32_t stamp = static_cast<std::uint32_t>(seed >> 8);
    TallyMessage(*t, a, stamp, 1, 0);
    auto it = std::find_if(plain.begin(), plain.end(),
                           [&](const Plain& p) { return p.destination == a; });
    if (it != plain.end()) {
      it->oldest = std::min(it->oldest, stamp);
      ++it->bytes;
    } else {
      plain.push_back({a, stamp, 1});
    }
  }
  ASSERT_EQ(t->entry.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const HoldEntry& e = t->entry[i];
    EXPECT_EQ(e.destination, plain[i].destination) << "entry " << i;
    EXPECT_EQ(e.oldestStamp, plain[i].oldest) << "entry " << i;
    EXPECT_EQ(e.bytes, plain[i].bytes) << "entry " << i;
  }
}

}  // namespace
}  // namespace qln
