/*
 * Checks reading numbers from text and writing them plain, padded and grouped. The parser cases
 * cover signs, "$" hex, the 32-bit limits and malformed text, and each runs through both
 * ParseNumber and TextToNumber. The writer cases reach the ends of the 64-bit range, where
 * negating the lowest value needs care.
 */
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qln {
namespace {

TEST(ParseNumber, AcceptsOnlyAWholeNumber) {
  struct Case { const char* text; bool ok; std::int32_t value; };
  // Just leading blanks are skipped, so a tab or a trailing blank makes the text malformed. Hex is
  // read as a 32-bit pattern: "$FFFFFFFF" is -1, although decimal 2147483648 is already refused.
  const Case cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"+7", true, 7},
      {"-7", true, -7},
      {"007", true, 7},
      {"$1f", true, 31},
      {"$1F", true, 31},
      {"-$10", true, -16},
      {"+$10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, std::numeric_limits<std::int32_t>::min()},
      {"$000000001", true, 1},  // leading zeros need no bits
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"", false, 0},
      {"   ", false, 0},
      {"42 ", false, 0},
      {"4 2", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"1a", false, 0},
      {"$1g", false, 0},
      {"+-1", false, 0},
      {"\t1", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"$100000000", false, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects shows that ParseNumber also writes the 0 on failure
    // instead of leaving value alone.
    std::int32_t value = 12345;
    EXPECT_EQ(ParseNumber(c.text, value), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    EXPECT_EQ(TextToNumber(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(NumberText, PlainAndPadded) {
  EXPECT_EQ(NumberToText(0).str(), "0");
  EXPECT_EQ(NumberToText(-5).str(), "-5");
  EXPECT_EQ(NumberToText(4294967296LL).str(), "4294967296");
  EXPECT_EQ(NumberToText(std::numeric_limits<std::int64_t>::min()).str(), "-9223372036854775808");
  EXPECT_EQ(ZeroPadded(7, 2).str(), "07");
  EXPECT_EQ(ZeroPadded(0, 2).str(), "00");
  EXPECT_EQ(ZeroPadded(123, 2).str(), "123");
  EXPECT_EQ(ZeroPadded(-5, 4).str(), "00-5");  // fill goes in front of the sign
  EXPECT_EQ(SpacePadded(5, 3).str(), "  5");
  EXPECT_EQ(SpacePadded(1234567, 6).str(), "1234567");
}

TEST(GroupedNumber, SeparatesGroupsOfThreeDigits) {
  struct Case { std::int64_t n; const char* sep; const char* out; };
  // "-100" guards against counting the sign as a digit, which would give "-.100". The
  // two-character separator shows that it is inserted whole and in order.
  const Case cases[] = {
      {0, ".", "0"},
      {999, ".", "999"},
      {1000, ".", "1.000"},
      {1234567, ".", "1.234.567"},
      {2147483647, ".", "2.147.483.647"},
      {-123456, ".", "-123.456"},
      {-100, ".", "-100"},
      {-1000, ".", "-1.000"},
      {5000000000LL, ",", "5,000,000,000"},
      {std::numeric_limits<std::int64_t>::max(), ".", "9.223.372.036.854.775.807"},
      {std::numeric_limits<std::int64_t>::min(), ".", "-9.223.372.036.854.775.808"},
      {1234567, "", "1234567"},
      {1234567, "''", "1''234''567"},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupedNumber(c.n, c.sep).str(), c.out) << c.n;
}

}  // namespace
}  // namespace qln
