// What the scans read: the netmail directory and the sender whose attaches count, the outbound
// and file box lines, the system's own address and point net, and the threads that read ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

/// One Outbound line: a Binkley-style outbound directory and the zone of the files in it that
/// have no zone in their names.
struct OutboundSetting {
  Text dir;
  std::uint16_t zone = 0;  ///< 0: the own zone (of line 6)
};

/// One FileBox line: the directory whose files wait for one address.
struct FileBoxSetting {
  NodeAddress address;
  Text dir;
};

/// The settings the scans read. The netmail directory is also where notifications are written,
/// and the own address their sender.
struct ScanSettings {
  Text netmailDir;    ///< line 1; prepared by the scan: "\" appended, upper-cased
  Text attachSender;  ///< line 8: up to 35, upper-cased
  std::vector<OutboundSetting> outbounds;  ///< Outbound, in file order; a line without a
                                           ///< directory drops those before it
  std::vector<Text> fileBoxDirs;  ///< FileBoxes: directories of one box per address, in file
                                  ///< order; a line without a directory drops those before it
  std::vector<FileBoxSetting> fileBoxes;  ///< FileBox: one address's box each, in file order
  NodeAddress own;                        ///< line 6 as parsed when the report run starts
  std::uint16_t pointNet = 0;    ///< POINTNET: the net number of this system's points; 0: none
  int readAheadThreads = 1;      ///< QLN_THREADS: threads that read the netmail, the scan's own
                                 ///< included
  int readAheadDiskReaders = 0;  ///< more that may start while the reads wait on the disk (none
                                 ///< when QLN_THREADS gives the number)

  std::int32_t busyStaleHours = 24;  ///< BusyStale: a busy flag older than that is stale; 0:
                                     ///< never by its age
};

}  // namespace qln
