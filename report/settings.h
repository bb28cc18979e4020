// The configuration of a run: the 19 positional lines, the keyword lines after them, and where
// the file was found; the scans' and the notifications' parts each in a record of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notify/notify_settings.h"
#include "scan/scan_settings.h"
#include "util/text.h"

namespace qln {

/// The values of the configuration file and where the file was found. Lines 1 and 8 and the
/// Outbound, FileBoxes and FileBox lines are the scans' (scan); lines 7 and 11 to 19, NotifyEvery
/// and DataDir the notifications' (notify); the rest the report's.
struct Settings {
  std::string configPath;        ///< the path as found, whole
  Text searchVariable;           ///< "QLN" or "PATH"
  Text reportBaseName;           ///< 2
  Text reportTitle;              ///< 3
  char keepLog = 0;              ///< 4: "Y"/"y" keeps the run log; 0 when the line is empty
  Text closingText;              ///< 5
  Text ownAddress;               ///< 6, as written (scan.own as parsed)
  bool showReportDate = false;   ///< 9
  bool showUnlisted = false;     ///< 10
  std::int32_t codePage = 437;   ///< Codepage: how the display draws codes 128 to 255; 0: 437
  Text jsonFile;                 ///< JsonFile: where each run writes its JSON document; empty: none
  Text htmlFile;                 ///< HtmlFile: where each run writes its HTML page; empty: none
  Text historyFile;              ///< History: the run history's database; empty: no history
  std::int32_t historyDays = 0;  ///< HistoryDays: the days of runs the history keeps; 0: 400
  std::vector<Text> nodelists;   ///< Nodelist: nodelist files (or NODELIST base names), in file
                                 ///< order; a line without a file drops those before it

  ScanSettings scan;      ///< what the scans read
  NotifySettings notify;  ///< what the notifications are written with
};

}  // namespace qln
