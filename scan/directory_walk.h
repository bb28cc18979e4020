// What the walks of the outbound and of the file boxes work on: the console they show and log
// through, the settings the scans read, and the destination table they tally into.
#pragma once

namespace qln {

struct Console;
struct HoldTable;
struct ScanSettings;

/// One walk over configured directories.
struct DirectoryWalk {
  Console& console;
  const ScanSettings& settings;
  HoldTable& hold;
};

}  // namespace qln
