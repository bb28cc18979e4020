// Date tables, today's date and time as texts, and day counting.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// A moment of local time as the clock reports it.
struct LocalTime {
  int year = 1980;   ///< four digits
  int month = 1;     ///< 1 to 12
  int day = 1;       ///< 1 to 31
  int hour = 0;
  int minute = 0;   ///< 0 to 59
  int second = 0;   ///< 0 to 59
  int weekday = 0;   ///< 0 = Sunday to 6 = Saturday
  int utcOffsetMinutes = 0;  ///< how far local time is ahead of UTC
};

extern const char* const DayAbbreviations[7];         ///< "Sun" to "Sat"
extern const char* const MonthAbbreviations[13];      ///< index 1 to 12: "Jan" to "Dec"
extern const char* const MonthAbbreviationsUpper[13]; ///< index 1 to 12: "JAN" to "DEC"
extern const std::uint8_t MonthLengths[13];           ///< index 1 to 12; February 28

/// Hours and minutes, "09:05".
Text TimeText(const LocalTime& now);
/// Day, month name and two-digit year, "05-Jan-93".
Text DateText(const LocalTime& now);
/// Day name and DateText, "Tue 05-Jan-93".
Text DayDateText(const LocalTime& now);
/// A date as the records and the JSON document write it, "2026-12-22".
Text IsoDateText(int year, int month, int day);
/// A moment of local time with its offset from UTC, "2026-12-22T12:00:00+01:00".
Text IsoTimeText(const LocalTime& t);
/// The date of a text that begins "yyyy-mm-dd" (IsoDateText's, IsoTimeText's) into date's year,
/// month and day; false, date unchanged, when its first ten characters are no such date.
bool ParseIsoDate(std::string_view text, LocalTime& date);
/// The text is a moment as IsoTimeText writes it, "2026-12-22T12:00:00+01:00", of a date that
/// ParseIsoDate reads.
bool IsIsoTime(std::string_view text);
/// The seconds since 1970 (UTC) of a moment of local time, by its offset from UTC.
std::int64_t SecondsSince1970(const LocalTime& t);
/// Days from the date to today; impossible dates are normalised as mktime does, the result
/// clamped to the signed 16-bit range.
std::int16_t DaysSince(int year, int month, int day, const LocalTime& today);

}  // namespace qln
