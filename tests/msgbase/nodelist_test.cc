// A small nodelist with every kind of entry, comments, a code page 437 name and a line that is no
// entry; and which NODELIST.nnn is the current one, across the new year.
#include "msgbase/nodelist.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

constexpr std::string_view kList =
    ";A FidoNet Nodelist for Friday, January 1, 2027 -- Day number 001 : 12345\r\n"
    ";\r\n"
    "Zone,2,Europe_Zone,Somewhere,Zone_Coordinator,-Unpublished-,300,CM\r\n"
    "Region,24,Germany,Nord,Region_Coordinator,49-40-1,9600,CM\r\n"
    "Host,280,Hamburg_Net,Hamburg,Net_Host,49-40-2,9600,CM,IBN\r\n"
    "Hub,100,Hub_North,Hamburg,Hub_Keeper,49-40-3,9600,CM\r\n"
    ",10,M\x81hle_BBS,Hamburg,J\x94rg_M\x81ller,49-40-4,9600,CM\r\n"
    "Pvt,20,Quiet_Point,Altona,Pat_Private,-Unpublished-,300\r\n"
    "Hold,30,Held_Node,Bergedorf,Hal_Held,-Unpublished-,300\n"  // a line ended by LF alone
    "Down,40,Gone_BBS,Harburg,Dan_Down,49-40-5,9600\r\n"
    "Bogus,50,Not_An_Entry,Nowhere,Nobody,0,0\r\n"
    ",70000,Out_Of_Range,Nowhere,Nobody,0,0\r\n"
    ",10,Second_Line_Of_10,Hamburg,Nobody,0,0\r\n"
    "\x1a"
    ",99,After_The_End,Nowhere,Nobody,0,0\r\n";

TEST(Nodelist, ReadsEveryKindOfEntry) {
  Nodelist list;
  ReadNodelist(kList, 1, list);
  const struct {
    NodeAddress address;
    NodelistKind kind;
    const char* name;
    const char* place;
    const char* sysop;
  } cases[] = {
      {{2, 2, 0, 0}, NodelistKind::kZone, "Europe Zone", "Somewhere", "Zone Coordinator"},
      {{2, 24, 0, 0}, NodelistKind::kRegion, "Germany", "Nord", "Region Coordinator"},
      {{2, 280, 0, 0}, NodelistKind::kHost, "Hamburg Net", "Hamburg", "Net Host"},
      {{2, 280, 100, 0}, NodelistKind::kHub, "Hub North", "Hamburg", "Hub Keeper"},
      {{2, 280, 10, 0}, NodelistKind::kNode, "M\x81hle BBS", "Hamburg", "J\x94rg M\x81ller"},
      {{2, 280, 20, 0}, NodelistKind::kPvt, "Quiet Point", "Altona", "Pat Private"},
      {{2, 280, 30, 0}, NodelistKind::kHold, "Held Node", "Bergedorf", "Hal Held"},
      {{2, 280, 40, 0}, NodelistKind::kDown, "Gone BBS", "Harburg", "Dan Down"},
  };
  for (const auto& c : cases) {
    const NodelistEntry* e = FindNodelistEntry(list, c.address);
    ASSERT_NE(e, nullptr) << FormatNodeAddress(c.address).str();
    EXPECT_EQ(e->kind, c.kind) << c.name;
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->place, c.place);
    EXPECT_EQ(e->sysop, c.sysop);
  }
  EXPECT_EQ(list.entries.size(), 9u);  // the second line of 2:280/10 too, but not found first
  EXPECT_EQ(list.badLines, 2u);        // "Bogus" and 70000
  // A point is its node's; nothing after 0x1A; the zone is covered, zone 1 is not.
  EXPECT_NE(FindNodelistEntry(list, {2, 280, 20, 5}), nullptr);
  EXPECT_EQ(FindNodelistEntry(list, {2, 280, 99, 0}), nullptr);
  EXPECT_TRUE(NodelistCoversZone(list, 2));
  EXPECT_FALSE(NodelistCoversZone(list, 1));
  EXPECT_EQ(NodelistTextUtf8(FindNodelistEntry(list, {2, 280, 10, 0})->sysop), "Jörg Müller");
}

TEST(Nodelist, ASegmentWithoutAZoneLineIsOfTheOwnZone) {
  Nodelist list;
  ReadNodelist("Host,280,Net,City,Host,0,0\r\n,5,Five,City,Sysop,0,0\r\n", 2, list);
  EXPECT_NE(FindNodelistEntry(list, {2, 280, 5, 0}), nullptr);
  EXPECT_FALSE(NodelistCoversZone(list, 2));
}

TEST(Nodelist, TheCurrentOneIsTheLastChangedAndTheDayCountsAcrossTheNewYear) {
  constexpr std::int64_t s = 1'000'000'000;
  const struct {
    std::vector<NodelistCandidate> candidates;
    int newest;
  } cases[] = {
      {{{"NODELIST.358", 1 * s}, {"nodelist.365", 2 * s}, {"NODELIST.Z01", 9 * s}}, 1},
      // Copied at one moment: day 3 of the new year comes after day 360 of the old.
      {{{"NODELIST.360", 5 * s}, {"NODELIST.003", 5 * s}}, 1},
      {{{"NODELIST.003", 5 * s}, {"NODELIST.360", 5 * s}}, 0},
      {{{"NODELIST.010", 5 * s}, {"NODELIST.017", 5 * s}}, 1},
      {{{"NODELIST.TXT", 5 * s}, {"NODEDIFF.010", 6 * s}}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(NewestNodelist("NODELIST", c.candidates), c.newest);
  // Letters match in either case, nothing else: "_" is no DEL, "[" no "{".
  EXPECT_EQ(NewestNodelist("Z2_[LIST", {{"z2\x7f{list.010", 5 * s}}), -1);
  EXPECT_EQ(NewestNodelist("Z2_[LIST", {{"z2_[list.010", 5 * s}}), 0);
}

}  // namespace
}  // namespace qln
