// The state of one run, in one place: everything the program keeps from start to end, made of
// the records each layer owns.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "msgbase/address.h"
#include "msgbase/reader.h"
#include "notify/dry_run.h"
#include "scan/hold_table.h"
#include "notify/lock_record.h"
#include "notify/name_list.h"
#include "notify/notify_outcome.h"
#include "notify/notify_record.h"
#include "report/settings.h"
#include "util/text.h"

namespace qln {

/// One run of the program.
struct Run {
  Console console;          ///< the machine, the screen's interpreter, pager, report files, log
  Settings settings;
  MessageReader reader;     ///< the stored-message reader's buffer, line slots and summary
  AddressTables addresses;
  NameList names;
  HoldTable hold;
  NotifyRecords notified;  ///< when each destination last got a notification (NotifyEvery)
  LockRecord lockRecord;   ///< what the run this one waited for notified
  NotifyOutcomes notifyOutcomes;  ///< what the notification check decided, per destination

  bool dryRun = false;  ///< --dry-run: the whole run, writing, creating and removing nothing
  bool templateReported = false;  ///< standard error heard that the template cannot be read
  DryRunNotices dryRunNotices;    ///< --dry-run: the notifications due, written or held back
  bool notifyEnabled = false;
  bool notifyLocksHeld = false;  ///< the run lock (and the records) taken for notifications
  int lockWaitSeconds = -1;      ///< the wait for another run's lock; -1 until first asked
  std::uint16_t pointNet = 0;
  int readAheadThreads = 1;  ///< threads that read the netmail, the scan's own included
  Text reportTitle;
  std::uint32_t messageFilesFound = 0;
  Text netmailFailure;  ///< "Error N reading DIR (why)" when the netmail directory was unreadable
  std::int64_t totalBytes = 0;
  std::int32_t totalFiles = 0;
  bool documentToOutput = false;  ///< --json: standard output gets the JSON document, and the
                                  ///< screen is neither drawn nor waited on
};

}  // namespace qln
