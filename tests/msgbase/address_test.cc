/*
 * Checks the conversions between address text and the four 16-bit numbers zone, net, node and
 * point. Tables of inputs go through a strict parser, then through one for hand-written addresses
 * that also reports what it assumed or dropped, and then through a yes-or-no check of the form.
 * The formatter labels failing rows, and its output is parsed back to show that the two agree.
 */
#include "msgbase/address.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

// Numbers wrap to 16 bits instead of being refused: 70000 - 65536 gives 4464, and -1 gives 65535.
// A piece that is not a number becomes 0 and leaves the others standing.
TEST(NodeAddress, ParsesByTheFirstSeparators) {
  struct Case { const char* text; NodeAddress a; };
  const Case cases[] = {
      {"2:280/5.3", {2, 280, 5, 3}},
      {"2:280/5.0", {2, 280, 5, 0}},
      {"2:280/5", {2, 280, 0, 0}},        // without the point the node is lost too
      {"280/5.0", {0, 280, 5, 0}},
      {"", {0, 0, 0, 0}},
      {"2:280/5.3.1", {2, 280, 5, 0}},    // point piece "3.1" is no number
      {"2:280/70000.0", {2, 280, 4464, 0}},
      {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
      {"2:-1/5.0", {2, 65535, 5, 0}},
      {"2:$FF/5.0", {2, 255, 5, 0}},
      {"2: 280/5.0", {2, 280, 5, 0}},     // blanks in front of a number are skipped
      {"2:280 /5.0", {2, 0, 5, 0}},       // blanks behind it are not
      {"x:280/5.0", {0, 280, 5, 0}},
      {"5.0/280:2", {0, 0, 0, 0}},        // separators out of order
      {"2:280/.7", {2, 280, 0, 7}},
      {":/.", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    NodeAddress a = ParseNodeAddress(c.text);
    EXPECT_EQ(a, c.a) << c.text << " gave " << FormatNodeAddress(a).str();
  }
}

// The two flags are independent: "2:250/17@fidonet" sets both, while ".4@fidonet" sets only the
// domain one. A point counts as implied only when a node was read, so "2:250/" reports nothing.
TEST(NodeAddress, AWrittenAddressMayLackItsPointAndCarryADomain) {
  struct Case {
    const char* text;
    NodeAddress a;
    bool implied, domain;
  };
  const Case cases[] = {
      {"2:250/17", {2, 250, 17, 0}, true, false},
      {"2:250/17.0", {2, 250, 17, 0}, false, false},
      {"2:250/17.3", {2, 250, 17, 3}, false, false},
      {"2:250/17@fidonet", {2, 250, 17, 0}, true, true},
      {"2:250/17.4@fidonet", {2, 250, 17, 4}, false, true},
      {"250/17", {0, 250, 17, 0}, true, false},
      {"2:250/17 /WRITEMSG", {2, 250, 17, 0}, true, false},  // after /AKA, 20 characters
      {" 2:250/17", {2, 250, 17, 0}, true, false},
      {"2:250/", {2, 250, 0, 0}, false, false},
      {"", {0, 0, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    AddressReading how;
    NodeAddress a = ParseWrittenAddress(c.text, &how);
    EXPECT_EQ(a, c.a) << c.text << " gave " << FormatNodeAddress(a).str();
    EXPECT_EQ(how.impliedPoint, c.implied) << c.text;
    EXPECT_EQ(how.domainDropped, c.domain) << c.text;
  }
}

// Stricter than the parsers, which turn bad pieces into zeros: zone and point may be absent, but a
// separator must have digits behind it.
TEST(NodeAddress, AddressTextIsDigitsAndSeparatorsInTheirOrder) {
  for (const char* good : {"2:280/5.0", "2:280/5", "280/5", "2:280/5.1@fidonet"})
    EXPECT_TRUE(IsAddressText(good)) << good;
  for (const char* bad :
       {"", "Andy", "2:280", "2:280/", "2:280/5.", "5.0/280:2", "2:280/5@", "2:2a0/5", "2:280/5 x"})
    EXPECT_FALSE(IsAddressText(bad)) << bad;
}

// Zeros are written out, point included; without ".0" the strict parser would lose the node on the
// way back.
TEST(NodeAddress, FormatsTheFullForm) {
  EXPECT_EQ(FormatNodeAddress({2, 280, 5, 0}).str(), "2:280/5.0");
  EXPECT_EQ(FormatNodeAddress({0, 0, 0, 0}).str(), "0:0/0.0");
  EXPECT_EQ(FormatNodeAddress({65535, 40000, 32768, 1}).str(), "65535:40000/32768.1");
  NodeAddress a{1, 2, 3, 4};
  EXPECT_EQ(ParseNodeAddress(FormatNodeAddress(a)), a);
}

}  // namespace
}  // namespace qln
