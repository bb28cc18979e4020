// Date tables, today's date and time as texts, and day counting.
#include "util/dates.h"

#include <limits>

#include "util/numbers.h"

namespace qln {

const char* const DayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthAbbreviations[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const MonthAbbreviationsUpper[13] = {"",    "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const std::uint8_t MonthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

Text TimeText(const LocalTime& now) {
  return ZeroPadded(now.hour, 2) + ":" + ZeroPadded(now.minute, 2).view();
}

Text DateText(const LocalTime& now) {
  return ZeroPadded(now.day, 2) + "-" + MonthAbbreviations[now.month] + "-" +
         ZeroPadded(now.year % 100, 2).view();
}

Text DayDateText(const LocalTime& now) {
  return Text(DayAbbreviations[now.weekday]) + " " + DateText(now).view();
}

namespace {

// Days from 1 January 1970 to the first of the month, for a month 1 to 12 of any year
// (the proleptic Gregorian calendar, counted in whole 400-year eras).
std::int64_t DaysToMonthStart(std::int64_t year, std::int64_t month) {
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  std::int64_t yearOfEra = year - era * 400;                           // 0 to 399
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;  // from 1 March
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The day number of a date whose month and day may lie outside their ranges: month 13 is
// January of the next year, month 0 December of the year before, day 0 the last day of the
// month before, day 40 of January the 9th of February.
std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
  std::int64_t m = month - 1;
  std::int64_t carry = (m >= 0 ? m : m - 11) / 12;
  year += carry;
  m -= carry * 12;  // 0 to 11
  return DaysToMonthStart(year, m + 1) + (day - 1);
}

}  // namespace

std::int16_t DaysSince(int year, int month, int day, const LocalTime& today) {
  std::int64_t days = DayNumber(today.year, today.month, today.day) - DayNumber(year, month, day);
  constexpr std::int64_t lo = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(days < lo ? lo : days > hi ? hi : days);
}

Text IsoDateText(int year, int month, int day) {
  return ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2).view() + "-" + ZeroPadded(day, 2).view();
}

Text IsoTimeText(const LocalTime& t) {
  const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
  return IsoDateText(t.year, t.month, t.day) + "T" + ZeroPadded(t.hour, 2).view() + ":" +
         ZeroPadded(t.minute, 2).view() + ":" + ZeroPadded(t.second, 2).view() +
         (t.utcOffsetMinutes < 0 ? "-" : "+") + ZeroPadded(offset / 60, 2).view() + ":" +
         ZeroPadded(offset % 60, 2).view();
}

bool ParseIsoDate(std::string_view text, LocalTime& date) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  int value[3] = {0, 0, 0};
  constexpr std::size_t kFrom[3] = {0, 5, 8}, kDigits[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (std::size_t i = kFrom[f]; i < kFrom[f] + kDigits[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value[f] = value[f] * 10 + (text[i] - '0');
    }
  if (value[1] < 1 || value[1] > 12 || value[2] < 1 || value[2] > 31) return false;
  date.year = value[0];
  date.month = value[1];
  date.day = value[2];
  return true;
}

bool IsIsoTime(std::string_view text) {
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const char c = text[i];
    const bool fits = kForm[i] == 'd'   ? c >= '0' && c <= '9'
                      : kForm[i] == '+' ? c == '+' || c == '-'
                                        : c == kForm[i];
    if (!fits) return false;
  }
  LocalTime date;
  return ParseIsoDate(text, date);
}

std::int64_t SecondsSince1970(const LocalTime& t) {
  // Days from the civil date (the proleptic Gregorian calendar), 1970-01-01 being day 0.
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const std::int64_t days =
      static_cast<std::int64_t>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second -
         static_cast<std::int64_t>(t.utcOffsetMinutes) * 60;
}

}  // namespace qln
