// Outbound names: node and point files by extension, point directories and zone directories.
#include "msgbase/outbound_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qln {
namespace {

TEST(OutboundName, FilesByExtensionInAnyCase) {
  struct Case {
    std::string name;
    OutboundKind kind;
    char flavour;
    std::uint32_t number;
  };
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
      {"0118000a.hld", OutboundKind::kNotMail, 0, 0x0118000a},
      {"0118000a.try", OutboundKind::kNotMail, 0, 0x0118000a},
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

TEST(OutboundName, PointAndZoneDirectories) {
  std::uint16_t net = 0, node = 0;
  EXPECT_TRUE(IsPointDirectory("0118000A.PNT", net, node));
  EXPECT_EQ(net, 280);
  EXPECT_EQ(node, 10);
  EXPECT_FALSE(IsPointDirectory("0118000a.pn", net, node));
  EXPECT_FALSE(IsPointDirectory("0118000x.pnt", net, node));

  EXPECT_EQ(ZoneOfDirectory("outb", "outb.001"), 1);
  EXPECT_EQ(ZoneOfDirectory("outb", "OUTB.0Ff"), 255);
  EXPECT_EQ(ZoneOfDirectory("Outbound", "outbound.fff"), 4095);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.01"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.0001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outx.001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb_001"), -1);
  EXPECT_EQ(ZoneOfDirectory("outb", "outb.00g"), -1);
}

}  // namespace
}  // namespace qln
