// Leap years: every fourth, but not centuries, except every fourth century.
#include "tests/support/calendar.h"

namespace qln {

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace qln
