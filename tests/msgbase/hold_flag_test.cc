// The hold flag's time: decimal digits, blanks before, blanks and line ends after, nothing else.
#include "msgbase/hold_flag.h"

#include <gtest/gtest.h>

#include <string>

namespace qln {
namespace {

TEST(HoldFlag, ATimeInDecimalWithBlanksAroundItAndNothingElse) {
  struct Case {
    std::string bytes;
    bool read;
    std::int64_t until;
  } cases[] = {
      {"1798381800", true, 1798381800},
      {" \t1798381800 \r\n", true, 1798381800},
      {"0\n", true, 0},
      {"", false, 0},
      {" \r\n", false, 0},
      {"17983818OO", false, 0},             // letters among the digits
      {"1798381800 1798381801", false, 0},  // a second word
      {"-1798381800", false, 0},
      {std::string(19, '9'), false, 0},  // more digits than a time has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::int64_t until = -1;
    EXPECT_EQ(ParseHoldFlag(c.bytes, until), c.read);
    if (c.read) {
      EXPECT_EQ(until, c.until);
    }
  }
}

}  // namespace
}  // namespace qln
