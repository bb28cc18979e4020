// One run at a time in a netmail directory: the run lock taken before the scan.
#pragma once

#include <string_view>

namespace qln {

struct Run;

/// The lock file in the netmail directory (created as "qln.lck"; never a message name).
constexpr std::string_view kLockFileName = "QLN.LCK";
/// The seconds a run waits for another run's lock when QLN_LOCK_WAIT does not say.
constexpr int kDefaultLockWaitSeconds = 60;

/// Takes the lock of the prepared netmail directory for the rest of the run, waiting for another
/// run to give it back; when the wait runs out the run ends, said on the screen and in the log,
/// with exit status 1.
void LockNetmail(Run& run);

}  // namespace qln
