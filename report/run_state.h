// The state of one run, in one place: everything the program keeps from start to end, made of
// the records each layer owns.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "msgbase/nodelist.h"
#include "notify/name_list.h"
#include "notify/notify_state.h"
#include "report/run_history.h"
#include "report/settings.h"
#include "scan/scan_tally.h"
#include "util/text.h"

namespace qln {

/// The JSON document's destinations as dumped, once built: built at the run's end (when nothing
/// in them changes any more), so that every document the run writes holds the same.
struct DumpedDestinations {
  std::string text;
  bool built = false;
};

/// One run of the program.
struct Run {
  Console console;    ///< the machine, the screen's interpreter, pager, report files, log
  Settings settings;  ///< read once: the configuration, the options and the environment
  NameList names;
  ScanTally tally;     ///< what the scans found
  NotifyState notify;  ///< what the notifications keep
  RunHistory history;  ///< what the run history says of the destinations (History)
  Nodelist nodelist;   ///< the nodes of the configured nodelists (Nodelist)

  Text reportTitle;             ///< line 3 as the report shows it
  std::int64_t totalBytes = 0;  ///< the report's totals line
  std::int32_t totalFiles = 0;
  bool documentToOutput = false;        ///< --json: standard output gets the JSON document, and the
                                        ///< screen is neither drawn nor waited on
  DumpedDestinations jsonDestinations;  ///< the JSON document's, the same in every document
};

}  // namespace qln
