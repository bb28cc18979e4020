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
/// Milliseconds of a monotonic clock, for pacing the display.
long long MonotonicMs();

}  // namespace qln
