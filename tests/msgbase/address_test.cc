#include "msgbase/address.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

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

TEST(NodeAddress, FormatsTheFullForm) {
  EXPECT_EQ(FormatNodeAddress({2, 280, 5, 0}).str(), "2:280/5.0");
  EXPECT_EQ(FormatNodeAddress({0, 0, 0, 0}).str(), "0:0/0.0");
  EXPECT_EQ(FormatNodeAddress({65535, 40000, 32768, 1}).str(), "65535:40000/32768.1");
  NodeAddress a{1, 2, 3, 4};
  EXPECT_EQ(ParseNodeAddress(FormatNodeAddress(a)), a);
}

}  // namespace
}  // namespace qln
