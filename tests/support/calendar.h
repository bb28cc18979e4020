// The Gregorian calendar's rule of leap years, for the tests that check day counts against it.
#pragma once

namespace qln {

/// Whether the year is a leap year by the Gregorian rule.
bool IsLeapYear(int year);

}  // namespace qln
