// Outbound names: node and point files by extension, point directories and zone directories,
// Amiga-style names and the names of file boxes.
#include "msgbase/outbound_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qln {
namespace {

// The eight hexadecimal digits are read as one 32-bit number, while the extension alone settles
// kind and flavour. "0118000a.CLO" gives kFlow, 'c' and 0x0118000a, so the flavour comes back in
// lower case whatever the case of the name.
TEST(OutboundName, FilesByExtensionInAnyCase) {
  struct Case {
    std::string name;
    OutboundKind kind;
    // 0 where the kind carries no flavour, as for .bsy, .hld and .sts. The plain flow file .flo
    // gives 'o', the same as .out and .opk, not its own first letter.
    char flavour;
    // 0 for kUnknown even when the eight digits are good, as in "0118000a.pkt"; a kNotMail name
    // such as "0118000a.req" keeps its number.
    std::uint32_t number;
  };
  // The last names each miss the pattern in one way: a letter beyond f, seven digits, a fourth
  // letter in the extension, an underscore in place of the dot.
  const Case cases[] = {
      {"0118000a.hut", OutboundKind::kPacket, 'h', 0x0118000a},
      {"0118000A.OUT", OutboundKind::kPacket, 'o', 0x0118000a},
      {"ffffFFFF.Cut", OutboundKind::kPacket, 'c', 0xffffffff},
      {"00000001.dut", OutboundKind::kPacket, 'd', 1},
      {"00000001.iut", OutboundKind::kPacket, 'i', 1},
      {"0118000a.flo", OutboundKind::kFlow, 'o', 0x0118000a},
      {"0118000a.CLO", OutboundKind::kFlow, 'c', 0x0118000a},
      {"0118000a.hlo", OutboundKind::kFlow, 'h', 0x0118000a},
      {"0118000a.dlo", OutboundKind::kFlow, 'd', 0x0118000a},
      {"0118000a.ilo", OutboundKind::kFlow, 'i', 0x0118000a},
      {"0118000a.bsy", OutboundKind::kBusy, 0, 0x0118000a},
      {"0118000a.req", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.csy", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.hld", OutboundKind::kHold, 0, 0x0118000a},
      {"0118000a.try", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.POL", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.spl", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.sts", OutboundKind::kStatus, 0, 0x0118000a},
      {"03e70002.opk", OutboundKind::kStaging, 'o', 0x03e70002},
      {"03e70002.CPK", OutboundKind::kStaging, 'c', 0x03e70002},
      {"03e70002.hpk", OutboundKind::kStaging, 'h', 0x03e70002},
      {"03e70002.dpk", OutboundKind::kStaging, 'd', 0x03e70002},
      {"03e70002.ipk", OutboundKind::kStaging, 'i', 0x03e70002},
      {"0118000a.pkt", OutboundKind::kUnknown, 0, 0},
      {"0118000g.hut", OutboundKind::kUnknown, 0, 0},
      {"118000a.hut", OutboundKind::kUnknown, 0, 0},
      {"0118000a.hutt", OutboundKind::kUnknown, 0, 0},
      {"0118000a_hut", OutboundKind::kUnknown, 0, 0},
      {"readme.txt", OutboundKind::kUnknown, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutboundName n = ReadOutboundName(c.name);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.flavour, c.flavour);
    EXPECT_EQ(n.number, c.number);
  }
}

// A name of eight hexadecimal digits and a dot gives an address whatever follows (a bundle, a
// packet left by a tosser, a temporary file); anything else gives none.
TEST(OutboundName, WhetherANameGivesAnAddress) {
  // This is wider than having a known kind: a .pkt name is kUnknown in the table above and still
  // addressed. Nothing at all need follow the dot, as "0118000A." shows.
  for (const char* name :
       {"0118000a.hut", "0000ffff.su0", "6b3a05b5.pkt", "0118000a.hut.tmp", "0118000A."})
    EXPECT_TRUE(ReadOutboundName(name).addressed) << name;
  // "43792ae5cut" has its eight digits but no dot after them, and ".0118000a" has the dot on the
  // wrong side.
  for (const char* name : {"43792ae5cut", "readme.txt", "0118000g.hut", "118000a.hut", ".0118000a"})
    EXPECT_FALSE(ReadOutboundName(name).addressed) << name;
}

// The net is the upper four hexadecimal digits and the node the lower four: 0118 is 280 and 000A
// is 10. What net and node hold after a refusal is not checked.
TEST(OutboundName, PointAndZoneDirectories) {
  std::uint16_t net = 0, node = 0;
  EXPECT_TRUE(IsPointDirectory("0118000A.PNT", net, node));
  EXPECT_EQ(net, 280);
  EXPECT_EQ(node, 10);
  EXPECT_FALSE(IsPointDirectory("0118000a.pn", net, node));
  EXPECT_FALSE(IsPointDirectory("0118000x.pnt", net, node));

  // The zone is written as exactly three hexadecimal digits after the base name, so fff, or 4095,
  // is the highest one. The base name matches in any case.
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.001"), 1);
  EXPECT_EQ(ZoneOfDirectory("outb", "OUTB.0Ff"), 255);
  EXPECT_EQ(ZoneOfDirectory("Outbound", "outbound.fff"), 4095);
  // -1 means no zone directory. Two or four digits, another base name, an underscore for the dot
  // and a digit beyond f all lead to it.
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.01"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.0001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outx.001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb_001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.00g"), -1);
}

// Here the four numbers are decimal, in the order zone, net, node, point, unlike the hexadecimal
// names above. Each must fit 16 bits: 65535 is read in every place, 65536 is refused.
TEST(OutboundName, AmigaStyleNamesInAnyCase) {
  struct Case {
    std::string name;
    bool read;
    NodeAddress address;
    // The defaults let refused names leave out kind and flavour, which the loop does not compare
    // for them.
    OutboundKind kind = OutboundKind::kUnknown;
    char flavour = 0;
  };
  // Exactly four numbers must stand before the extension, so three or five are refused, as are an
  // empty number and one with a plus sign. An extension without a known kind, such as .pkt,
  // refuses the whole name here instead of giving kUnknown.
  const Case cases[] = {
      {"2.280.10.0.flo", true, {2, 280, 10, 0}, OutboundKind::kFlow, 'o'},
      {"2.280.10.0.HUT", true, {2, 280, 10, 0}, OutboundKind::kPacket, 'h'},
      {"2.280.10.7.Clo", true, {2, 280, 10, 7}, OutboundKind::kFlow, 'c'},
      {"65535.65535.65535.65535.iut",
       true,
       {65535, 65535, 65535, 65535},
       OutboundKind::kPacket,
       'i'},
      {"1.2.3.4.bsy", true, {1, 2, 3, 4}, OutboundKind::kBusy, 0},
      {"1.2.3.4.hld", true, {1, 2, 3, 4}, OutboundKind::kHold, 0},
      {"65536.280.10.0.flo", false, {}},
      {"2.280.10.flo", false, {}},
      {"2.280.10.0.1.flo", false, {}},
      {"2.280.10.0.pkt", false, {}},
      {"2.280.10.0.", false, {}},
      {"2.280.10.0", false, {}},
      {"2.28a.10.0.flo", false, {}},
      {"2..10.0.flo", false, {}},
      {"+2.280.10.0.flo", false, {}},
      {"0118000a.flo", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are made anew for each name, so a result left by the one before cannot pass for this
    // one's.
    OutboundName n;
    NodeAddress a;
    ASSERT_EQ(ReadAmigaName(c.name, n, a), c.read);
    if (!c.read) continue;
    EXPECT_EQ(a, c.address);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.flavour, c.flavour);
  }
}

// A domain may stand before the four numbers and a flavour after them. The flavour is a single
// letter or the whole word, in any case; both a missing flavour and "normal" give 'o'.
TEST(OutboundName, FileBoxNamesWithDomainAndFlavour) {
  struct Case {
    std::string name;
    bool read;
    NodeAddress address;
    char flavour = 0;
  };
  // In "my-net_2.2.280.10.0" the domain is "my-net_2" and the zone is the 2 after its dot. A
  // domain that starts with a digit, contains a dot or is empty is refused, and so are a second
  // flavour and a flow file's extension.
  const Case cases[] = {
      {"2.280.10.0", true, {2, 280, 10, 0}, 'o'},
      {"2.280.10.0.h", true, {2, 280, 10, 0}, 'h'},
      {"2.280.10.0.HOLD", true, {2, 280, 10, 0}, 'h'},
      {"2.280.10.3.c", true, {2, 280, 10, 3}, 'c'},
      {"2.280.10.0.Crash", true, {2, 280, 10, 0}, 'c'},
      {"2.280.10.0.d", true, {2, 280, 10, 0}, 'd'},
      {"2.280.10.0.direct", true, {2, 280, 10, 0}, 'd'},
      {"2.280.10.0.i", true, {2, 280, 10, 0}, 'i'},
      {"2.280.10.0.immediate", true, {2, 280, 10, 0}, 'i'},
      {"2.280.10.0.n", true, {2, 280, 10, 0}, 'o'},
      {"2.280.10.0.normal", true, {2, 280, 10, 0}, 'o'},
      {"fidonet.2.280.10.0", true, {2, 280, 10, 0}, 'o'},
      {"OtherNet.1.1.1.0.h", true, {1, 1, 1, 0}, 'h'},
      {"my-net_2.2.280.10.0", true, {2, 280, 10, 0}, 'o'},
      {"2.280.10.0.x", false, {}},
      {"2.280.10.0.", false, {}},
      {"2.280.10.0.h.h", false, {}},
      {"2.280.10", false, {}},
      {"1net.2.280.10.0", false, {}},
      {"a.b.2.280.10.0", false, {}},
      {".2.280.10.0", false, {}},
      {"2.280.10.0.flo", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeAddress a;
    // Starts at 0, so a name without a flavour passes only if ReadBoxName itself sets 'o'.
    char flavour = 0;
    ASSERT_EQ(ReadBoxName(c.name, a, flavour), c.read);
    if (!c.read) continue;
    EXPECT_EQ(a, c.address);
    EXPECT_EQ(flavour, c.flavour);
  }
}

}  // namespace
}  // namespace qln
