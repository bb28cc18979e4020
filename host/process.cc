// The signal 0 of kill(2): only its "no such process" counts.
#include "host/process.h"

#include <signal.h>

#include <cerrno>

namespace qln {

bool ProcessIsGone(std::int32_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace qln
