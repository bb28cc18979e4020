/*
 * Checks the month and day tables, the short date and time texts, the reading of ISO dates and the
 * count of days from a date to today. Functions with many inputs get a table of cases and a loop
 * that prints the failing input. The moments are built by hand as LocalTime values, not taken from
 * the clock. The DaysSince tests build on one another: plain differences are pinned to numbers,
 * impossible dates are then compared with the count of a real date, and the last test covers the
 * limits of the result.
 */
#include "util/dates.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/calendar.h"

namespace qln {
namespace {

// Sets the date alone: weekday stays 0 whatever the date is, so the result suits only functions
// that do not read it, such as DateText and DaysSince.
LocalTime Day(int year, int month, int day) { return {.year = year, .month = month, .day = day}; }

TEST(Dates, TablesHoldTheirNames) {
  std::string days, months, upper, lengths;
  for (const char* d : DayAbbreviations) days += d;
  // Entry 0 of the month tables is a filler that lets a month from 1 to 12 be the index itself, so
  // the loop starts at 1.
  for (int m = 1; m <= 12; ++m) {
    months += MonthAbbreviations[m];
    upper += MonthAbbreviationsUpper[m];
    lengths += std::to_string(MonthLengths[m]) + " ";
  }
  EXPECT_EQ(days, "SunMonTueWedThuFriSat");
  EXPECT_EQ(months, "JanFebMarAprMayJunJulAugSepOctNovDec");
  EXPECT_EQ(upper, "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC");
  EXPECT_EQ(lengths, "31 28 31 30 31 30 31 31 30 31 30 31 ");
}

TEST(Dates, TodayAsTexts) {
  // The weekday must be given to match the date, because DayDateText takes it from the field and
  // does not work it out.
  const LocalTime t{.year = 1993, .month = 1, .day = 5, .hour = 9, .minute = 5, .weekday = 2};
  EXPECT_EQ(TimeText(t).str(), "09:05");
  EXPECT_EQ(DateText(t).str(), "05-Jan-93");
  EXPECT_EQ(DayDateText(t).str(), "Tue 05-Jan-93");
  const LocalTime late{.year = 2026, .month = 12, .day = 31, .hour = 23, .minute = 59, .weekday = 4};
  EXPECT_EQ(TimeText(late).str(), "23:59");
  EXPECT_EQ(DayDateText(late).str(), "Thu 31-Dec-26");
  // 2000 % 100 is 0, which must still come out as two digits.
  EXPECT_EQ(DateText(Day(2000, 7, 1)).str(), "01-Jul-00");
}

TEST(Dates, LeapYears) {
  // 2000 and 1600 are divisible by 400 and so are leap years; 1900 and 2100 below are divisible by
  // 100 only and are not.
  for (int y : {1992, 2000, 2024, 1600}) EXPECT_TRUE(IsLeapYear(y)) << y;
  for (int y : {1900, 1993, 2100, 2026}) EXPECT_FALSE(IsLeapYear(y)) << y;
}

TEST(Dates, IsoDatesAreReadFromTheirFirstTenCharacters) {
  const struct {
    const char* text;
    bool read;
    int year, month, day;
  } cases[] = {
      // clang-format off
      {"2026-12-28", true, 2026, 12, 28},
      {"2026-12-28T06:00:00+01:00", true, 2026, 12, 28},
      {"0001-01-31", true, 1, 1, 31},
      {"2026-13-01", false, 0, 0, 0},
      {"2026-00-01", false, 0, 0, 0},
      {"2026-12-00", false, 0, 0, 0},
      {"2026-12-32", false, 0, 0, 0},
      {"-001-01-01", false, 0, 0, 0},
      {"20x6-12-28", false, 0, 0, 0},
      {"2026/12/28", false, 0, 0, 0},
      {"2026-12-2", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      // clang-format on
  };
  for (const auto& c : cases) {
    LocalTime t;
    // A mark that differs from LocalTime's default year. ParseIsoDate stores nothing until every
    // check has passed, so the mark must survive a failure at any stage.
    t.year = 7;
    EXPECT_EQ(ParseIsoDate(c.text, t), c.read) << c.text;
    if (c.read) {
      // Packs the date into one number, 20261228 for 28 December 2026; month and day stay below
      // 100, so different dates cannot give the same number.
      EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, c.year * 10000 + c.month * 100 + c.day)
          << c.text;
    } else {
      EXPECT_EQ(t.year, 7) << c.text << ": left as it was";
    }
  }
}

TEST(Dates, IsoTimesAreOnlyTheFullFormOfADate) {
  // Either sign is accepted before the offset.
  for (const char* text : {"2026-12-28T06:00:00+01:00", "2026-12-28T23:59:59-05:30"})
    EXPECT_TRUE(IsIsoTime(text)) << text;
  // The form is exactly 25 characters, so a bare date or one trailing blank fails on length. Month
  // 13 fits the pattern of digits and is refused only by the ParseIsoDate call at the end.
  for (const char* text : {"", "no date", "<b>-12-22T", "2026-12-28", "2026-13-28T06:00:00+01:00",
                           "2026-12-28T06:00:00 01:00", "2026-12-28T06:00:00+01:00 ",
                           "2026-12-28 06:00:00+01:00", "2026-12-28T06:0x:00+01:00"})
    EXPECT_FALSE(IsIsoTime(text)) << text;
}

TEST(DaysSince, CountsThePlainDifference) {
  struct Case { LocalTime today; int y, m, d, days; };
  // From 31 December 1992 to 1 February 1993 is 1 day plus the 31 of January, 32. A date after
  // today counts negative. February 1900 has 28 days, that of 2000 has 29.
  const Case cases[] = {
      {Day(1993, 2, 1), 1993, 1, 31, 1},
      {Day(1993, 2, 1), 1993, 2, 1, 0},
      {Day(1993, 2, 1), 1992, 12, 31, 32},
      {Day(1993, 2, 1), 1992, 3, 1, 337},
      {Day(1992, 3, 1), 1992, 2, 1, 29},
      {Day(1993, 3, 1), 1993, 2, 1, 28},
      {Day(2000, 3, 1), 2000, 2, 1, 29},
      {Day(1900, 3, 1), 1900, 2, 1, 28},
      {Day(1993, 3, 10), 1993, 3, 15, -5},
      {Day(1993, 3, 10), 1993, 4, 1, -22},
      {Day(2026, 12, 22), 2026, 12, 21, 1},
      {Day(2027, 1, 1), 2026, 12, 31, 1},
      {Day(2026, 12, 22), 1980, 1, 1, 17157},
      {Day(2079, 12, 31), 2044, 6, 15, 12982},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DaysSince(c.y, c.m, c.d, c.today), c.days) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DaysSince, NormalisesImpossibleDates) {
  // Each impossible date counts like the real date it stands for.
  struct Case { int y, m, d; int ry, rm, rd; };
  const Case cases[] = {
      {2025, 13, 1, 2026, 1, 1},    // month 13 is January of the next year
      {2026, 0, 15, 2025, 12, 15},  // month 0 is December of the year before
      {2026, 15, 31, 2027, 3, 31},
      {2026, 3, 0, 2026, 2, 28},    // day 0 is the last day of the month before
      {2024, 3, 0, 2024, 2, 29},
      {2026, 1, 0, 2025, 12, 31},
      {2026, 1, 40, 2026, 2, 9},
      {2026, 2, 31, 2026, 3, 3},
      {2026, 0, 0, 2025, 11, 30},
      {2026, 12, 99, 2027, 3, 9},
  };
  const LocalTime today = Day(2026, 12, 22);
  // Comparing two calls checks only the normalising; the counts themselves are pinned by the test
  // above and the two lines below.
  for (const Case& c : cases)
    EXPECT_EQ(DaysSince(c.y, c.m, c.d, today), DaysSince(c.ry, c.rm, c.rd, today))
        << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(DaysSince(2026, 12, 23, Day(2026, 12, 22)), -1);
  // Day 0 of month 13 is the day before 1 January 2027, so 31 December 2026, nine days after
  // today.
  EXPECT_EQ(DaysSince(2026, 13, 0, Day(2026, 12, 22)), -9);
}

TEST(DaysSince, ClampsToTheSigned16BitRange) {
  const LocalTime today = Day(2026, 12, 22);
  EXPECT_EQ(DaysSince(1900, 1, 1, today), std::numeric_limits<std::int16_t>::max());
  EXPECT_EQ(DaysSince(1937, 1, 1, today), 32767);  // 32862 days
  EXPECT_EQ(DaysSince(2107, 15, 31, today), -29684);  // the latest date a stamp can hold
  EXPECT_EQ(DaysSince(2200, 1, 1, today), std::numeric_limits<std::int16_t>::min());
  // The arguments are widened to 64 bits before the month is carried into the year, so even the
  // extreme int values do not overflow and simply end at the clamp.
  EXPECT_EQ(DaysSince(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::min(), today),
            std::numeric_limits<std::int16_t>::max());
  EXPECT_EQ(DaysSince(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                      std::numeric_limits<int>::max(), today),
            std::numeric_limits<std::int16_t>::min());
}

}  // namespace
}  // namespace qln
