/*
 * Checks the mapping between message numbers and file names in both directions, and the search for
 * a free number in the bit set, with numbers chosen where its 64-bit words meet.
 */
#include "util/message_number.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

TEST(MessageNumber, OfAFileNameOnlyForTheNameOfThatNumber) {
  struct Case { const char* name; long number; };
  // "65536.MSG" passes the length check and fails on its value, while "123456.MSG" is already too
  // long at ten characters.
  const Case cases[] = {
      {"0.MSG", 0},      {"7.msg", 7},        {"12.MsG", 12},      {"65535.MSG", 65535},
      {"65536.MSG", -1}, {"012.MSG", -1},     {"00.MSG", -1},      {".MSG", -1},
      {"12.MS", -1},     {"12.MSGX", -1},     {"1 2.MSG", -1},     {"-1.MSG", -1},
      {"12_MSG", -1},    {"123456.MSG", -1},  {"12.TXT", -1},      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageNumberOf(c.name), c.number) << c.name;
  for (std::uint32_t n : {0u, 9u, 10u, 65535u})
    EXPECT_EQ(MessageNumberOf(MessageFileName(n).view()), static_cast<long>(n)) << n;
  EXPECT_EQ(MessageFileName(42), "42.MSG");
}

TEST(MessageNumber, FirstNumberNotInASetAcrossItsWords) {
  MessageNumberSet set;
  EXPECT_EQ(FirstNumberNotIn(set, 0), 0);
  EXPECT_EQ(FirstNumberNotIn(set, 65535), 65535);
  // Fills word 0 except bit 0, all of word 1 and bits 0 to 2 of word 2, so a search from 1 must
  // cross two words to reach 131.
  for (std::uint32_t n = 1; n <= 130; ++n) AddNumber(set, n);
  EXPECT_EQ(FirstNumberNotIn(set, 0), 0);
  EXPECT_EQ(FirstNumberNotIn(set, 1), 131);
  EXPECT_EQ(FirstNumberNotIn(set, 64), 131);
  RemoveNumber(set, 64);
  EXPECT_EQ(FirstNumberNotIn(set, 1), 64);
  EXPECT_EQ(FirstNumberNotIn(set, 65), 131);
  for (std::uint32_t n = 65470; n <= 65535; ++n) AddNumber(set, n);
  EXPECT_EQ(FirstNumberNotIn(set, 65470), -1);
  EXPECT_EQ(FirstNumberNotIn(set, 65469), 65469);
}

}  // namespace
}  // namespace qln
