// The last notification written for each destination, kept from run to run in a small text file
// beside the list of unlisted destinations, so that NotifyEvery can space notifications out. The
// file is shared by every configuration that names it: read, added to and written back under a
// lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dosfs/dosfile.h"
#include "dosfs/doslock.h"
#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Console;
struct NotifySettings;

/// The records are kept in the data directory (DataFilePath with kNotifyRecordName, see
/// notify/data_files.h): one line per destination, the address and the date. Beside them the
/// journal of the notifications since the records were last written: per notification a line
/// when it is decided (on disk before the message is written) and one with its message number
/// once the message is in place; folded into the records at a run's end.
inline constexpr std::string_view kNotifyJournalName = "notified.jnl";
/// The lock of the records, beside them: held from their read to their write.
inline constexpr std::string_view kNotifyRecordLock = "notified.lck";
/// The largest records file read (some hundred thousand destinations); a larger one is not
/// the program's and counts as one that cannot be read. The journal is held to the same.
constexpr std::int64_t kNotifyRecordsMaxBytes = 16 * 1024 * 1024;
/// The years a record's date may have (those of the packed DOS dates): a date outside is no date
/// the program wrote, and its record is dropped.
constexpr int kFirstRecordYear = 1980;
constexpr int kLastRecordYear = 2107;

/// When a destination last got a notification.
struct NotifyRecord {
  NodeAddress destination;
  int year = 0, month = 0, day = 0;  ///< the date read from the file; 0 for a new record
  bool notifiedNow = false;          ///< this run wrote one: the file gets today's date
};

/// The records of a run while it may notify: read under their lock, the journal added to for
/// each notification, folded into the records once at the run's end.
struct NotifyRecords {
  std::vector<NotifyRecord> entry;                    ///< in the file's order, then new ones
  std::unordered_map<std::uint64_t, std::size_t> at;  ///< entry number by AddressKey
  std::int32_t longestEvery = 0;  ///< the longest NotifyEvery of the runs that kept the file
  bool open = false;              ///< read, and the lock held (ReadNotifyRecords)
  bool changed = false;  ///< to be written: a date after today set to today's, a journal to fold
  Text failure;          ///< why the records cannot be kept (read or written); empty when they can
  Text subject;          ///< the records file as messages name it
  Text path;             ///< the records file's path
  DosLock lock;          ///< the records' lock while open
  DosFile journal;       ///< the journal, open for adding while the records are open
  /// Notified by this run: not held back by the records again (kept from one opening to the
  /// next, as are whether this run's journal lines still wait for their fold and what was said).
  std::unordered_set<std::uint64_t> thisRun;
  bool toFold = false;
  bool lockSaid = false;           ///< standard error heard that the records' lock is not trusted
  bool openDirectorySaid = false;  ///< the log heard that the lock's directory lets anyone in
};

/// Under NotifyEvery: takes the records' lock (waiting for another run's as for the run lock; an
/// entry there that is not trusted is said as the run lock's is), reads the records and then the
/// journal (missing files are empty tables; a decision without its message number is logged and
/// does not count) and opens the journal for adding. When they cannot be read or the journal
/// cannot be opened, failure says why, standard error says so, and every due notification is to
/// be skipped. A dry run only reads them: no lock, nothing opened for writing. Nothing without
/// NotifyEvery or when open already.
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
  bool wasThisRun = false;
};
/// Under NotifyEvery, before a notification to dest is written: records it as today's and adds
/// the decision to the journal, on disk before this returns, so that no end of the run (a kill,
/// a power loss) can leave a notification the records do not know of. 0, or the DOS error of a
/// write that failed: then the records cannot be kept (failure is set) and the notification is
/// not to be written.
int RecordBeforeNotifying(Console& con, const NotifySettings& s, NotifyRecords& records,
                          const NodeAddress& dest, NotifyUndo& undo);
/// The notification to dest is in place as message number: the journal says so, and only then
/// does the decision count for a later run (a run killed before this costs one repeat).
void RecordWritten(Console& con, NotifyRecords& records, const NodeAddress& dest,
                   std::uint16_t number);
/// The notification that RecordBeforeNotifying recorded was not written after all: the record is
/// as it was, and the journal says the decision was dropped.
void UndoRecord(Console& con, NotifyRecords& records, const NotifyUndo& undo);
/// When the records are open: with fold, writes them back whole in place of the old file when
/// they changed (the journal's lines, a date after today set to today's) and empties the journal;
/// records older than the longest NotifyEvery are dropped whenever the file is written, this
/// run's kept. Then closes the journal and gives their lock back.
void WriteNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records, bool fold);

}  // namespace qln
