// The system clock: local date and time with the day of the week, fixable for tests.
#pragma once

#include "util/dates.h"

namespace qln {

/// The clock of a run; a fixed clock always answers the same moment.
struct Clock {
  bool fixed = false;
  LocalTime fixedTime{};
};

/// The current local time (or the fixed one).
LocalTime Now(const Clock& clock);
/// The local time of a moment in seconds since 1970; false when the host cannot tell it.
bool LocalTimeOf(long long seconds, LocalTime& out);
/// Milliseconds of a monotonic clock, for pacing the display.
long long MonotonicMs();

}  // namespace qln
