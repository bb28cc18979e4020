// What the notifications are written with: lines 11 to 19, the thousands separator of their
// texts, NotifyEvery and the data directory of its records, the wait for another run's lock, and
// whether the run writes anything at all.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace qln {

/// The seconds a run waits for another run's lock when QLN_LOCK_WAIT does not say.
constexpr int kDefaultLockWaitSeconds = 60;

/// The settings the notifications read. The netmail directory they are written into and their
/// sender's address are the scan's (scan/scan_settings.h).
struct NotifySettings {
  Text thousandsSeparator;             ///< line 7: one character, or empty for no grouping; the
                                       ///< report's byte counts are grouped with it too
  std::int32_t notifyFirstNumber = 0;  ///< 11
  std::int32_t notifyMinBytes = 0;     ///< 12
  std::int32_t notifyMinDays = 0;      ///< 13
  Text notifyFrom;                     ///< 14: up to 35
  Text notifyTo;                       ///< 15: up to 35
  Text notifySubject;                  ///< 16: up to 70
  Text notifyTemplate;                 ///< 17: up to 79
  std::uint16_t notifyAttributes = 0;  ///< 18: low 16 bits
  Text notifyFlags;                    ///< 19: up to 80
  std::int32_t notifyEvery = 0;        ///< NotifyEvery: days between two notifications of a
                                       ///< destination; 0: every run
  Text dataDir;  ///< DataDir: the directory of the list file and the notification records;
                 ///< empty: c:\vx (notify/data_files.h gives their paths)
  int lockWaitSeconds = kDefaultLockWaitSeconds;  ///< QLN_LOCK_WAIT: the wait for another run's
                                                  ///< lock, read when the report run starts
  bool dryRun = false;  ///< --dry-run: the whole run writes, creates and removes nothing
};

}  // namespace qln
