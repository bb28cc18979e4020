// The destination table: tallies per destination and the rule for the 351st destination.
#include "report/hold_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace qln {
namespace {

NodeAddress Node(std::uint16_t node, std::uint16_t zone = 2) { return {zone, 280, node, 0}; }

TEST(HoldTable, TalliesPerDestinationKeepingTheOldestStamp) {
  auto t = std::make_unique<HoldTable>();
  TallyMessage(*t, Node(5), 0x5A000000u, 100, 1);
  TallyMessage(*t, Node(5, 1), 0x10000000u, 7, 1);   // another zone, another destination
  TallyMessage(*t, Node(5), 0x59000000u, 0, 0);      // older, no files
  TallyMessage(*t, Node(5), 0xA0000000u, 50, 2);     // newer (a year past 2060)
  ASSERT_EQ(t->entryCount, 2);
  EXPECT_EQ(t->entry[1].destination, Node(5));
  EXPECT_EQ(t->entry[1].oldestStamp, 0x59000000u);
  EXPECT_EQ(t->entry[1].bytes, 150);
  EXPECT_EQ(t->entry[1].files, 3u);
  EXPECT_EQ(t->entry[2].destination, Node(5, 1));
}

TEST(HoldTable, BytesBeyond32Bits) {
  auto t = std::make_unique<HoldTable>();
  TallyMessage(*t, Node(5), 1, 3'000'000'000LL, 1);
  TallyMessage(*t, Node(5), 1, 3'000'000'000LL, 1);
  EXPECT_EQ(t->entry[1].bytes, 6'000'000'000LL);
}

TEST(HoldTable, The351stDestinationReplacesEntry350) {
  auto t = std::make_unique<HoldTable>();
  for (std::uint16_t i = 1; i <= 350; ++i) TallyMessage(*t, Node(i), 5, i, 1);
  t->entry[350].listed = true;
  TallyMessage(*t, Node(40000), 9, 0, 0);
  ASSERT_EQ(t->entryCount, 350);
  EXPECT_EQ(t->entry[349].destination, Node(349));
  const HoldEntry& e = t->entry[350];
  EXPECT_EQ(e.destination, Node(40000));
  EXPECT_EQ(e.oldestStamp, 9u);
  EXPECT_EQ(e.bytes, 0);
  EXPECT_EQ(e.files, 0u);
  EXPECT_FALSE(e.listed);
  // The 350th destination is gone: met again, it takes entry 350 once more.
  TallyMessage(*t, Node(350), 3, 1, 1);
  EXPECT_EQ(t->entry[350].destination, Node(350));
  EXPECT_EQ(t->entry[350].bytes, 1);
}

}  // namespace
}  // namespace qln
