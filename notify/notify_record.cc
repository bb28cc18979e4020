// The notification records: read under their lock as name list lines are, each notification added
// to a journal beside them as it is decided and as it is put in place, and the whole written back
// once at the run's end through a temporary file that takes the old one's place only once it is
// complete, before the lock goes, so that two configurations sharing the file each keep what the
// other wrote. A run's cost grows with its notifications, not with their square.
#include "notify/notify_record.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dosappend.h"
#include "dosfs/dossplit.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "host/clock.h"
#include "notify/data_files.h"
#include "notify/notify_settings.h"
#include "notify/run_lock.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kHeading =
    "; The last notification written for each destination (address, date), for NotifyEvery";
/// The line that keeps the longest NotifyEvery of the runs that wrote the file: the records are
/// kept as long as that, since any of those runs could still be held back by them.
constexpr std::string_view kLongestWord = "NotifyEvery";
/// The journal's words after a date: the notification decided, or its decision dropped (its
/// write failed); any other third word is the message number it was put in place as.
constexpr std::string_view kDecidedWord = "decided";
constexpr std::string_view kDroppedWord = "dropped";

/// The record of dest, or nullptr.
NotifyRecord* Find(NotifyRecords& records, const NodeAddress& dest) {
  return const_cast<NotifyRecord*>(FindNotifyRecord(records, dest));
}

/// The record of dest, a new one at the end of the table when it has none.
NotifyRecord& Take(NotifyRecords& records, const NodeAddress& dest) {
  auto [it, added] = records.at.try_emplace(AddressKey(dest), records.entry.size());
  if (added) records.entry.emplace_back().destination = dest;
  return records.entry[it->second];
}

/// A date "yyyy-mm-dd" of the years the records may hold; false for anything else.
bool ReadRecordDate(std::string_view d, std::int32_t& year, std::int32_t& month,
                    std::int32_t& day) {
  LocalTime t;
  if (d.size() != 10 || !ParseIsoDate(d, t)) return false;
  year = t.year;
  month = t.month;
  day = t.day;
  return year >= kFirstRecordYear && year <= kLastRecordYear;
}

/// What reading the records found that the log is to hear of.
struct RecordsRead {
  std::vector<std::string> malformed;  ///< record lines with no date the program could write
  std::unordered_map<std::uint64_t, std::string> pending;  ///< decided, never completed: the date
  std::vector<NodeAddress> pendingOrder;  ///< those destinations in the journal's order
};

/// A records line "zone:net/node.point yyyy-mm-dd", or "NotifyEvery n"; comments and blank lines
/// are passed over, a line without a date of the records' years is malformed and dropped.
void ReadRecordLine(NotifyRecords& records, RecordsRead& read, std::string_view line) {
  if (line.empty() || line[0] == ';' || WordCount(line) < 2) return;
  Text first = ExtractWords(line, 1, 1);
  Text second = ExtractWords(line, 2, 1);
  std::int32_t longest = 0;
  if (UpperCase(first) == UpperCase(kLongestWord)) {
    if (ParseNumber(second.view(), longest) && longest > records.longestEvery)
      records.longestEvery = longest;
    return;
  }
  std::int32_t year = 0, month = 0, day = 0;
  if (!ReadRecordDate(second.view(), year, month, day)) {
    read.malformed.emplace_back(line.substr(0, 60));
    return;
  }
  NotifyRecord& r = Take(records, ParseNodeAddress(first.view()));
  r.year = year;
  r.month = month;
  r.day = day;
}

/// A journal line "zone:net/node.point yyyy-mm-dd word": a decision counts as a notification
/// only once a later line gives its message number. A line cut short by a kill is passed over.
void ReadJournalLine(NotifyRecords& records, RecordsRead& read, std::string_view line) {
  if (line.empty() || line[0] == ';' || WordCount(line) < 3) return;
  const Text date = ExtractWords(line, 2, 1);
  const Text word = ExtractWords(line, 3, 1);
  std::int32_t year = 0, month = 0, day = 0;
  if (!ReadRecordDate(date.view(), year, month, day)) return;
  const NodeAddress dest = ParseNodeAddress(ExtractWords(line, 1, 1).view());
  const std::uint64_t key = AddressKey(dest);
  if (word.view() == kDecidedWord) {
    if (read.pending.emplace(key, std::string(date.view())).second)
      read.pendingOrder.push_back(dest);
    return;
  }
  read.pending.erase(key);
  std::int32_t number = 0;
  if (word.view() == kDroppedWord || !ParseNumber(word.view(), number)) return;
  NotifyRecord& r = Take(records, dest);
  r.year = year;
  r.month = month;
  r.day = day;
}

/// Hands each line of text (ended by CR, LF or both) to read.
template <class ReadLine>
void ForEachLine(std::string_view text, ReadLine read) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    read(text.substr(at, end - at));
    at = end + 1;
  }
}

/// The directory of the records, "c:\vx\" of "c:\vx\notified.qln".
std::string_view RecordsDirectory(std::string_view path) { return SplitDosPath(path).dir; }

/// Reads the whole records file into text: a regular file only, never through a link, never
/// larger than the program's own could be. 0, 2 or 3 when there is none, or a DOS error.
int ReadRecordsFile(DosFs& fs, std::string_view path, std::string& text) {
  DosFile f;
  int rc = DosOpenOwnFile(fs, path, f);
  if (rc != kOk) return rc;
  rc = DosReadWhole(f, kNotifyRecordsMaxBytes, text);
  int closed = DosClose(f);
  return rc != kOk ? rc : closed;
}

/// The records cannot be kept: said on standard error once, and every due notification of the
/// run is skipped.
void RecordsFail(Console& con, NotifyRecords& records, int error) {
  Text why = ErrorTextFor(con, error);
  records.failure = why;
  ReportFailure(con.failures, records.subject, PathErrorText(con, records.path.view(), error));
}

/// Reads the records and the journal after them into records; what the log is to hear goes to
/// read. 0 or the DOS error of a file that cannot be read.
int ReadRecordsAndJournal(DosFs& fs, const NotifySettings& s, NotifyRecords& records,
                          RecordsRead& read) {
  std::string text;
  int rc = ReadRecordsFile(fs, DataFilePath(s, kNotifyRecordName).view(), text);
  if (rc == kFileNotFound) rc = kOk;  // nobody notified yet; a missing directory cannot be written
  if (rc != kOk) return rc;
  ForEachLine(text, [&](std::string_view line) { ReadRecordLine(records, read, line); });
  text.clear();
  rc = ReadRecordsFile(fs, DataFilePath(s, kNotifyJournalName).view(), text);
  if (rc == kFileNotFound) return kOk;
  if (rc != kOk) return rc;
  ForEachLine(text, [&](std::string_view line) { ReadJournalLine(records, read, line); });
  records.changed = records.changed || !text.empty();  // folded at the end of this run
  return kOk;
}

/// Says in the log what reading the records left out.
void LogRecordsRead(Console& con, const NotifyRecords& records, const RecordsRead& read) {
  for (const std::string& line : read.malformed)
    LogLine(con.log, Text(" x ") + records.subject + ": the malformed record \"" + line +
                         "\" dropped (its date is no date of the years " +
                         NumberToText(kFirstRecordYear).view() + " to " +
                         NumberToText(kLastRecordYear).view() + ")");
  for (const NodeAddress& dest : read.pendingOrder) {
    auto it = read.pending.find(AddressKey(dest));
    if (it == read.pending.end()) continue;
    LogLine(con.log, Text(" x The notification for ") + FormatNodeAddress(dest).view() +
                         " decided on " + it->second + " was not completed: decided afresh");
  }
}

/// The journal's line for dest: today's date and word.
std::string JournalLine(Console& con, const NodeAddress& dest, std::string_view word) {
  const LocalTime today = Now(con.machine.clock);
  return std::string(FormatNodeAddress(dest).view()) + " " +
         std::string(IsoDateText(today.year, today.month, today.day).view()) + " " +
         std::string(word) + "\n";
}

}  // namespace

const NotifyRecord* FindNotifyRecord(const NotifyRecords& records, const NodeAddress& dest) {
  auto it = records.at.find(AddressKey(dest));
  return it == records.at.end() ? nullptr : &records.entry[it->second];
}

void ReadNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records) {
  if (s.notifyEvery <= 0 || records.open) return;
  std::unordered_set<std::uint64_t> thisRun = std::move(records.thisRun);
  const bool toFold = records.toFold, lockSaid = records.lockSaid,
             openDirectorySaid = records.openDirectorySaid;
  records = NotifyRecords{};
  records.thisRun = std::move(thisRun);
  records.toFold = toFold;
  records.lockSaid = lockSaid;
  records.openDirectorySaid = openDirectorySaid;
  records.open = true;
  DosFs& fs = con.machine.fs;
  const Text path = DataFilePath(s, kNotifyRecordName);
  records.subject = DataFileSubject(fs, path);
  records.path = path;
  // Held from the read to the write: a run of another configuration that shares the file reads
  // it only once this one has written what it notified. A dry run takes nothing.
  const int wait = s.lockWaitSeconds;
  const std::string_view dir = RecordsDirectory(path.view());
  if (!s.dryRun) {
    const int rc = DosTakeLock(fs, dir, kNotifyRecordLock, wait, records.lock);
    const Text lockSubject = DataFileSubject(fs, Text(dir) + kNotifyRecordLock);
    if (records.lock.doubt != LockDoubt::kNone) {
      // Said once a run, also by a run that takes the records for each notification.
      Text why = records.lockSaid ? Text(DosLockDoubtText(records.lock.doubt)) : Text();
      SayLockNotTrusted(con, lockSubject, records.lock, why);
      records.lockSaid = true;
      records.failure = Text("its lock is not trusted: ") + why.view();
      return;
    }
    if (records.lock.openDirectory && records.lock.fd >= 0 && !records.openDirectorySaid) {
      records.openDirectorySaid = true;
      LogLine(con.log, Text(" x ") + lockSubject + ": the directory lets anyone in (" +
                           DosLockFix(records.lock) + ")");
    }
    if (rc != kOk) {
      EndOnPendingSignal();
      LogLine(con.log, Text(" x Another run holds the lock of ") + records.subject + " (waited " +
                           NumberToText(wait).view() + " seconds)");
      RecordsFail(con, records, kLockViolation);
      return;
    }
  }
  RecordsRead read;
  int rc = ReadRecordsAndJournal(fs, s, records, read);
  if (rc != kOk) return RecordsFail(con, records, rc);
  LogRecordsRead(con, records, read);
  // Read again by a run that takes the records for each notification: what it notified before
  // is its own.
  for (NotifyRecord& r : records.entry)
    if (records.thisRun.count(AddressKey(r.destination)) != 0) r.notifiedNow = true;
  // Opened now, so that a run that could not keep them writes no notification either.
  if (s.dryRun) return;
  rc = DosOpenAppending(fs, DataFilePath(s, kNotifyJournalName), records.journal);
  if (rc != kOk) RecordsFail(con, records, rc);
}

bool NotifiedRecently(Console& con, const NotifySettings& s, NotifyRecords& records,
                      const NodeAddress& dest) {
  const std::int32_t every = s.notifyEvery;
  if (every <= 0) return false;
  if (records.thisRun.count(AddressKey(dest)) != 0) return false;
  NotifyRecord* r = Find(records, dest);
  if (r == nullptr || r->year == 0) return false;  // none before this run
  const LocalTime today = Now(con.machine.clock);
  std::int16_t days = DaysSince(r->year, r->month, r->day, today);
  if (days < 0) {
    // A clock that was once wrong: the date counts as today's, and is kept so.
    LogLine(con.log, Text(" x The last notification for ") + FormatNodeAddress(dest).view() +
                         " is dated " + IsoDateText(r->year, r->month, r->day).view() +
                         ", after today: counted as today");
    r->year = today.year;
    r->month = today.month;
    r->day = today.day;
    records.changed = true;
    days = 0;
  }
  if (days >= every) return false;
  LogLine(con.log, Text(" x No notification for ") + FormatNodeAddress(dest).view() +
                       ": the last was " + NumberToText(days).view() + " days ago (NotifyEvery " +
                       NumberToText(every).view() + ")");
  return true;
}

namespace {

/// Writes the records whole into a new file and puts it in place of the old one. 0 or a DOS
/// error; the old file stays whole on a failure.
int SaveRecords(Console& con, const NotifySettings& s, NotifyRecords& records) {
  DosFs& fs = con.machine.fs;
  DosFile out;
  int rc = DosCreateReplacing(fs, DataFilePath(s, kNotifyRecordName), out);
  if (rc != kOk) return rc;
  DosBufferWrites(out);
  const LocalTime today = Now(con.machine.clock);
  const std::int32_t longest = std::max(records.longestEvery, s.notifyEvery);
  rc = WriteLineWithEnd(out, kHeading);
  if (rc == kOk)
    rc = WriteLineWithEnd(out, Text(kLongestWord) + " " + NumberToText(longest).view());
  for (const NotifyRecord& r : records.entry) {
    if (rc != kOk) break;
    // A record no run could still be held back by goes; this run's stay.
    if (!r.notifiedNow && (r.year == 0 || DaysSince(r.year, r.month, r.day, today) >= longest))
      continue;
    const Text date = r.notifiedNow ? IsoDateText(today.year, today.month, today.day)
                                    : IsoDateText(r.year, r.month, r.day);
    rc = WriteLineWithEnd(out, PadRight(FormatNodeAddress(r.destination), 20) + " " + date.view());
  }
  if (rc != kOk) {
    DosDiscard(fs, out);
    return rc;
  }
  // The old records stay whole until the new ones are complete.
  return DosCommit(fs, out);
}

}  // namespace

int RecordBeforeNotifying(Console& con, const NotifySettings& s, NotifyRecords& records,
                          const NodeAddress& dest, NotifyUndo& undo) {
  undo = NotifyUndo{};
  if (s.notifyEvery <= 0 || !records.open) return kOk;
  NotifyRecord& r = Take(records, dest);
  undo.wasNotified = r.notifiedNow;
  undo.wasThisRun = !records.thisRun.insert(AddressKey(dest)).second;
  undo.taken = true;
  undo.destination = dest;
  r.notifiedNow = true;
  if (s.dryRun) return kOk;
  // On disk before the message is written: a run that ends after this leaves a decision, which
  // the next run takes for one not completed; never a message the records do not know of.
  const int rc = DosAppend(records.journal, JournalLine(con, dest, kDecidedWord), true);
  if (rc != kOk) {
    UndoRecord(con, records, undo);
    RecordsFail(con, records, rc);
    return rc;
  }
  records.changed = records.toFold = true;
  return kOk;
}

void RecordWritten(Console& con, NotifyRecords& records, const NodeAddress& dest,
                   std::uint16_t number) {
  if (records.journal.fd < 0) return;
  // Not flushed to disk: lost to a power loss, it costs the one repeat a kill before it costs.
  DosAppend(records.journal, JournalLine(con, dest, std::string(NumberToText(number).view())),
            false);
}

void UndoRecord(Console& con, NotifyRecords& records, const NotifyUndo& undo) {
  if (!undo.taken) return;
  if (NotifyRecord* r = Find(records, undo.destination)) r->notifiedNow = undo.wasNotified;
  if (!undo.wasThisRun) records.thisRun.erase(AddressKey(undo.destination));
  if (records.journal.fd >= 0)
    DosAppend(records.journal, JournalLine(con, undo.destination, kDroppedWord), false);
}

void WriteNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records, bool fold) {
  if (!records.open) return;
  // Folded once, at the run's end: the records written whole with what the journal added, and
  // the journal emptied only once they are in place (a run killed in between leaves lines that
  // the next run reads again to the same dates).
  int rc = kOk;
  if (fold && records.changed && records.journal.fd >= 0) {
    rc = SaveRecords(con, s, records);
    if (rc == kOk) rc = DosEmpty(records.journal);
    if (rc == kOk) records.toFold = false;
  }
  if (records.journal.fd >= 0) DosClose(records.journal);
  DosGiveBackLock(records.lock);
  records.open = false;
  if (rc != kOk) {
    Text error = ErrorTextFor(con, rc);
    LogLine(con.log,
            Text(" x ") + records.subject + " could not be written (" + error.view() + ")");
    ReportFailure(con.failures, records.subject, PathErrorText(con, records.path.view(), rc));
  }
}

}  // namespace qln
