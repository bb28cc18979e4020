// The system clock: local time with the day of the week, or the fixed moment of a test.
#include "host/clock.h"

#include <ctime>

namespace qln {

LocalTime Now(const Clock& clock) {
  if (clock.fixed) return clock.fixedTime;
  LocalTime t;
  LocalTimeOf(static_cast<long long>(std::time(nullptr)), t);
  return t;
}

bool LocalTimeOf(long long seconds, LocalTime& out) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr) return false;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second shows as the one before
  out.weekday = parts.tm_wday;
  out.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
  return true;
}

long long MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace qln
