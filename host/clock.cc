// The system clock: local time with the day of the week, or the fixed moment of a test.
#include "host/clock.h"

#include <ctime>

namespace qln {

LocalTime Now(const Clock& clock) {
  if (clock.fixed) return clock.fixedTime;
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second shows as the one before
  t.weekday = parts.tm_wday;
  t.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
  return t;
}

long long MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace qln
