// What the scans found: the destination table, the stored messages listed, why the netmail
// directory could not be read, and the files in the outbound that no mailer will send.
#pragma once

#include <cstdint>

#include <vector>

#include "scan/hold_table.h"
#include "scan/outbound.h"
#include "util/text.h"

namespace qln {

/// The tallies of one run's scans.
struct ScanTally {
  HoldTable hold;                       ///< what waits, per destination
  std::uint32_t messageFilesFound = 0;  ///< *.MSG files listed in the netmail directory
  Text netmailFailure;  ///< "Error N reading DIR (why)" when the netmail directory was unreadable
  std::vector<StuckFile> stuck;  ///< files in the outbound that no mailer will send
};

}  // namespace qln
