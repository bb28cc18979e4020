// The last notification written for each destination, kept from run to run in a small text file
// beside the list of unlisted destinations, so that NotifyEvery can space notifications out. The
// file is shared by every configuration that names it: read, added to and written back under a
// lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dosfs/dosfile.h"
#include "dosfs/doslock.h"
#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Console;
struct NotifySettings;

/// The records are kept in the data directory (DataFilePath with kNotifyRecordName, see
/// notify/data_files.h): one line per destination, the address and the date.
/// The lock of the records, beside them: held from their read to their write.
inline constexpr std::string_view kNotifyRecordLock = "notified.lck";
/// The largest records file read (some hundred thousand destinations); a larger one is not
/// the program's and counts as one that cannot be read.
constexpr std::int64_t kNotifyRecordsMaxBytes = 16 * 1024 * 1024;

/// When a destination last got a notification.
struct NotifyRecord {
  NodeAddress destination;
  int year = 0, month = 0, day = 0;  ///< the date read from the file; 0 for a new record
  bool notifiedNow = false;          ///< this run wrote one: the file gets today's date
};

/// The records of a run while it may notify: read under their lock, written back before it goes.
struct NotifyRecords {
  std::vector<NotifyRecord> entry;  ///< in the file's order, then this run's new ones
  std::int32_t longestEvery = 0;    ///< the longest NotifyEvery of the runs that kept the file
  bool open = false;                ///< read, and the lock held (ReadNotifyRecords)
  bool changed = false;             ///< a date after today was set to today's: written back
  Text failure;  ///< why the records cannot be kept (read or written); empty when they can
  Text subject;  ///< the records file as messages name it
  DosLock lock;  ///< the records' lock while open
  DosFile out;   ///< the new records file, made when they were read, put in place when written
  std::vector<NodeAddress> thisRun;  ///< notified by this run: not held back by the records again
};

/// Under NotifyEvery: takes the records' lock (waiting for another run's as for the run lock),
/// reads the records (a missing file is an empty table) and makes the file they will be written
/// to. When they cannot be read or written, failure says why, standard error says so, and every
/// due notification is to be skipped. A dry run only reads them: no lock, no file. Nothing
/// without NotifyEvery or when open already.
void ReadNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records);
/// Whether dest got a notification from an earlier run less than NotifyEvery days ago (said in
/// the log); a record dated after today counts as today's. Within one run the records are not
/// consulted again for a destination the run notified.
bool NotifiedRecently(Console& con, const NotifySettings& s, NotifyRecords& records,
                      const NodeAddress& dest);
/// The record of dest, or nullptr when it has none.
const NotifyRecord* FindNotifyRecord(const NotifyRecords& records, const NodeAddress& dest);
/// What RecordBeforeNotifying changed, for UndoRecord.
struct NotifyUndo {
  bool taken = false;
  NodeAddress destination;
  bool wasNotified = false;
  std::size_t thisRun = 0;
};
/// Under NotifyEvery, before a notification to dest is written: records it as today's and puts
/// the records in place at once, so that no end of the run (a kill, a power loss) can leave a
/// notification the records do not know of. 0, or the DOS error of a write that failed: then the
/// records cannot be kept (failure is set) and the notification is not to be written.
int RecordBeforeNotifying(Console& con, const NotifySettings& s, NotifyRecords& records,
                          const NodeAddress& dest, NotifyUndo& undo);
/// The notification that RecordBeforeNotifying recorded was not written after all: the record is
/// as it was, and is written so when the records are written back.
void UndoRecord(NotifyRecords& records, const NotifyUndo& undo);
/// When the records are open: writes them back whole in place of the old file when they changed
/// since they were last put in place (a date after today set to today's, a recorded notification
/// that was not written); records older than the longest NotifyEvery are dropped whenever the
/// file is written, this run's kept. Then gives their lock back.
void WriteNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records);

}  // namespace qln
