#include "msgbase/stamp.h"

#include <gtest/gtest.h>

#include "util/dates.h"

namespace qln {
namespace {

std::uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  std::uint32_t date = static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
  std::uint32_t time = static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
  return date << 16 | time;
}

TEST(PackMessageDate, TakesThePiecesByPosition) {
  struct Case { const char* text; std::uint32_t stamp; };
  const Case cases[] = {
      {"05 Jul 93  14:03:09", Stamp(1993, 7, 5, 14, 3, 9)},
      {"05 jul 93  14:03:09", Stamp(1993, 7, 5, 14, 3, 9)},   // month in any case
      {"05 Xyz 93  14:03:09", Stamp(1993, 1, 5, 14, 3, 9)},   // unknown month is January
      {"31 Dec 99  23:59:59", Stamp(1999, 12, 31, 23, 59, 59)},
      {"01 Jan 80  00:00:00", Stamp(1980, 1, 1, 0, 0, 0)},
      {"21 Dec 26  10:00:00", Stamp(2026, 12, 21, 10, 0, 0)},
      {"01 Jan 00  00:00:01", Stamp(2000, 1, 1, 0, 0, 0)},    // seconds are halved
      {"31 Dec 79  23:59:58", Stamp(2079, 12, 31, 23, 59, 58)},
      {"5 Jul 93  14:03:09", Stamp(2000, 1, 0, 0, 0, 9)},     // shifted: only "9" is a number
      {"xx Jul 93  ab:03:09", Stamp(1993, 7, 0, 0, 3, 9)},
      {"", Stamp(2000, 1, 0, 0, 0, 0)},
      {"05 Jul", Stamp(2000, 7, 5, 0, 0, 0)},
      {"99 Dec 99  99:99:99", Stamp(1999, 12, 99, 99, 99, 99)},  // wraps in 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(PackMessageDate(c.text), c.stamp) << c.text;
}

TEST(PackMessageDate, StampsOrderAcrossTheWholeWindowUnsigned) {
  const char* const ascending[] = {"01 Jan 80  00:00:00", "31 Dec 99  23:59:59",
                                   "01 Jan 00  00:00:00", "15 Jun 43  12:00:00",
                                   "15 Jun 44  12:00:00", "31 Dec 79  23:59:59"};
  for (std::size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_LT(PackMessageDate(ascending[i - 1]), PackMessageDate(ascending[i])) << ascending[i];
}

TEST(UnpackStampDate, GivesTheDateWord) {
  StampDate d = UnpackStampDate(PackMessageDate("31 Dec 79  23:59:59"));
  EXPECT_EQ(d.year, 2079);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  d = UnpackStampDate(0xFFFFFFFFu);
  EXPECT_EQ(d.year, 2107);
  EXPECT_EQ(d.month, 15);
  EXPECT_EQ(d.day, 31);
}

TEST(MessageAge, DaysFromTheDateTextToToday) {
  const LocalTime today{.year = 2026, .month = 12, .day = 22};
  struct Case { const char* text; int days; };
  const Case cases[] = {
      {"21 Dec 26  10:00:00", 1},
      {"22 Dec 26  23:59:59", 0},
      {"31 Dec 99  12:00:00", 9853},
      {"01 Jan 80  00:00:00", 17157},
  };
  for (const Case& c : cases) {
    StampDate d = UnpackStampDate(PackMessageDate(c.text));
    EXPECT_EQ(DaysSince(d.year, d.month, d.day, today), c.days) << c.text;
  }
  StampDate year99 = UnpackStampDate(PackMessageDate("31 Dec 99  12:00:00"));
  EXPECT_EQ(year99.year, 1999);
}

TEST(MessageAge, GarbageDatesGiveANumber) {
  // Day and month fields outside their ranges reach the day count as the stamp holds them.
  const LocalTime today{.year = 2026, .month = 12, .day = 22};
  struct Case { const char* text; int days; };
  const Case cases[] = {
      {"00 Jan 26  00:00:00", 356},  // day 0: 31 December 2025
      {"31 Feb 26  00:00:00", 294},  // 3 March 2026
      {"99 Dec 26  99:99:99", -71},  // day 99 spills into the month: month 15, day 3
      {"-1 Feb 26  00:00:00", 325},  // day 65535 borrows from the month: 31 January
      {"?? ??? ??  ??:??:??", 9853}, // 2000, month 1, day 0
  };
  for (const Case& c : cases) {
    StampDate d = UnpackStampDate(PackMessageDate(c.text));
    EXPECT_EQ(DaysSince(d.year, d.month, d.day, today), c.days) << c.text;
  }
  // Every date word: day d counts d - 1 days after day 1 of its month, whatever the fields hold.
  for (std::uint32_t word = 0; word < 0x10000; ++word) {
    StampDate d = UnpackStampDate(word << 16);
    ASSERT_EQ(DaysSince(d.year, d.month, d.day, today) + (d.day - 1),
              DaysSince(d.year, d.month, 1, today))
        << std::hex << word;
  }
}

}  // namespace
}  // namespace qln
