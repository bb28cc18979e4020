// The notification check of a named row.
#pragma once

#include <cstdint>

namespace qln {

struct Run;
struct HoldEntry;

/// Writes a notification for name list entry n and its destination's entry when one is due.
void CheckNotification(Run& run, int n, const HoldEntry& e, std::int32_t ageDays);

}  // namespace qln
