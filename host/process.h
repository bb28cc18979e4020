// Processes of this host, asked of the system itself by their number.
#pragma once

#include <cstdint>

namespace qln {

/// Whether no process of that number runs on this host: a signal 0 that nothing receives says
/// "no such process". A process of another user is there; /proc, which a service's unit may hide,
/// is never looked at.
bool ProcessIsGone(std::int32_t pid);

}  // namespace qln
