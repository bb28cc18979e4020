// The notification records: read under their lock as name list lines are, and written back whole
// through a temporary file that takes the old one's place only once it is complete, before the
// lock goes, so that two configurations sharing the file each keep what the other wrote.
#include "notify/notify_record.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dossplit.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "host/clock.h"
#include "notify/data_files.h"
#include "notify/notify_settings.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kHeading =
    "; The last notification written for each destination (address, date), for NotifyEvery";
/// The line that keeps the longest NotifyEvery of the runs that wrote the file: the records are
/// kept as long as that, since any of those runs could still be held back by them.
constexpr std::string_view kLongestWord = "NotifyEvery";

/// The record of dest, or nullptr.
NotifyRecord* Find(NotifyRecords& records, const NodeAddress& dest) {
  return const_cast<NotifyRecord*>(FindNotifyRecord(records, dest));
}

/// A new record at the end of the table.
NotifyRecord& Add(NotifyRecords& records, const NodeAddress& dest) {
  NotifyRecord& r = records.entry.emplace_back();
  r.destination = dest;
  return r;
}

/// A line "zone:net/node.point yyyy-mm-dd", or "NotifyEvery n"; comments, blank and malformed
/// lines are passed over.
void ReadRecordLine(NotifyRecords& records, std::string_view line) {
  if (line.empty() || line[0] == ';' || WordCount(line) < 2) return;
  Text first = ExtractWords(line, 1, 1);
  Text second = ExtractWords(line, 2, 1);
  std::int32_t longest = 0;
  if (UpperCase(first) == UpperCase(kLongestWord)) {
    if (ParseNumber(second.view(), longest) && longest > records.longestEvery)
      records.longestEvery = longest;
    return;
  }
  std::string_view d = second.view();
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return;
  std::int32_t year = 0, month = 0, day = 0;
  if (!ParseNumber(d.substr(0, 4), year) || !ParseNumber(d.substr(5, 2), month) ||
      !ParseNumber(d.substr(8, 2), day))
    return;
  NodeAddress dest = ParseNodeAddress(first.view());
  NotifyRecord* r = Find(records, dest);
  if (r == nullptr) r = &Add(records, dest);
  r->year = year;
  r->month = month;
  r->day = day;
}

/// The directory of the records, "c:\vx\" of "c:\vx\notified.qln".
std::string_view RecordsDirectory(std::string_view path) { return SplitDosPath(path).dir; }

/// Reads the whole records file into text: a regular file only, never through a link, never
/// larger than the program's own could be. 0, 2 or 3 when there is none, or a DOS error.
int ReadRecordsFile(DosFs& fs, std::string_view path, std::string& text) {
  DosFile f;
  int rc = DosOpenOwnFile(fs, path, f);
  if (rc != kOk) return rc;
  std::int64_t size = 0;
  rc = DosFileSize(f, size);
  if (rc == kOk && size > kNotifyRecordsMaxBytes) rc = kAccessDenied;
  char buffer[16384];
  while (rc == kOk && text.size() <= static_cast<std::size_t>(kNotifyRecordsMaxBytes)) {
    std::size_t got = 0;
    rc = DosRead(f, buffer, sizeof buffer, got);
    if (got == 0) break;
    text.append(buffer, got);
  }
  if (rc == kOk && text.size() > static_cast<std::size_t>(kNotifyRecordsMaxBytes))
    rc = kAccessDenied;  // it grew while it was read
  int closed = DosClose(f);
  return rc != kOk ? rc : closed;
}

/// The records cannot be kept: said on standard error once, and every due notification of the
/// run is skipped.
void RecordsFail(Console& con, NotifyRecords& records, int error) {
  Text why = ErrorTextFor(con, error);
  records.failure = why;
  ReportFailure(con.failures, records.subject, why);
}

}  // namespace

const NotifyRecord* FindNotifyRecord(const NotifyRecords& records, const NodeAddress& dest) {
  for (const NotifyRecord& r : records.entry)
    if (r.destination == dest) return &r;
  return nullptr;
}

void ReadNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records) {
  if (s.notifyEvery <= 0 || records.open) return;
  std::vector<NodeAddress> thisRun = std::move(records.thisRun);
  records = NotifyRecords{};
  records.thisRun = std::move(thisRun);
  records.open = true;
  DosFs& fs = con.machine.fs;
  const Text path = DataFilePath(s, kNotifyRecordName);
  records.subject = DataFileSubject(fs, path);
  // Held from the read to the write: a run of another configuration that shares the file reads
  // it only once this one has written what it notified. A dry run takes nothing.
  const int wait = s.lockWaitSeconds;
  if (!s.dryRun && DosTakeLock(fs, RecordsDirectory(path.view()), kNotifyRecordLock, wait,
                               records.lock) != kOk) {
    EndOnPendingSignal();
    LogLine(con.log, Text(" x Another run holds the lock of ") + records.subject + " (waited " +
                         NumberToText(wait).view() + " seconds)");
    RecordsFail(con, records, kLockViolation);
    return;
  }
  std::string text;
  int rc = ReadRecordsFile(fs, path.view(), text);
  if (rc == kFileNotFound) rc = kOk;  // nobody notified yet; a missing directory cannot be written
  if (rc != kOk) return RecordsFail(con, records, rc);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    ReadRecordLine(records, std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  // Read again by a run that takes the records for each notification: what it notified before
  // is its own.
  for (const NodeAddress& dest : records.thisRun) {
    NotifyRecord* r = Find(records, dest);
    if (r == nullptr) r = &Add(records, dest);
    r->notifiedNow = true;
  }
  // Made now, so that a run that could not write them back writes no notification either.
  if (s.dryRun) return;
  rc = DosCreateReplacing(fs, path, records.out);
  if (rc != kOk) RecordsFail(con, records, rc);
}

bool NotifiedRecently(Console& con, const NotifySettings& s, NotifyRecords& records,
                      const NodeAddress& dest) {
  const std::int32_t every = s.notifyEvery;
  if (every <= 0) return false;
  const std::vector<NodeAddress>& own = records.thisRun;
  if (std::find(own.begin(), own.end(), dest) != own.end()) return false;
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

/// Writes the records into the new file made for them and puts it in place of the old one, then
/// makes the next new file. 0 or a DOS error; the old file stays whole on a failure.
int SaveRecords(Console& con, const NotifySettings& s, NotifyRecords& records) {
  DosFs& fs = con.machine.fs;
  if (records.out.fd < 0) return kInvalidHandle;
  const LocalTime today = Now(con.machine.clock);
  const std::int32_t longest = std::max(records.longestEvery, s.notifyEvery);
  int rc = WriteLineWithEnd(records.out, kHeading);
  if (rc == kOk)
    rc = WriteLineWithEnd(records.out, Text(kLongestWord) + " " + NumberToText(longest).view());
  for (const NotifyRecord& r : records.entry) {
    if (rc != kOk) break;
    // A record no run could still be held back by goes; this run's stay.
    if (!r.notifiedNow && DaysSince(r.year, r.month, r.day, today) >= longest) continue;
    const Text date = r.notifiedNow ? IsoDateText(today.year, today.month, today.day)
                                    : IsoDateText(r.year, r.month, r.day);
    rc = WriteLineWithEnd(records.out,
                          PadRight(FormatNodeAddress(r.destination), 20) + " " + date.view());
  }
  if (rc != kOk) {
    DosDiscard(fs, records.out);
    return rc;
  }
  // The old records stay whole until the new ones are complete.
  rc = DosCommit(fs, records.out);
  records.out = DosFile{};
  records.changed = false;
  if (rc == kOk) rc = DosCreateReplacing(fs, DataFilePath(s, kNotifyRecordName), records.out);
  return rc;
}

}  // namespace

int RecordBeforeNotifying(Console& con, const NotifySettings& s, NotifyRecords& records,
                          const NodeAddress& dest, NotifyUndo& undo) {
  undo = NotifyUndo{};
  if (s.notifyEvery <= 0 || !records.open) return kOk;
  NotifyRecord* r = Find(records, dest);
  if (r == nullptr) r = &Add(records, dest);
  undo.wasNotified = r->notifiedNow;
  undo.thisRun = records.thisRun.size();
  undo.taken = true;
  undo.destination = dest;
  r->notifiedNow = true;
  records.thisRun.push_back(dest);
  if (s.dryRun) return kOk;
  const int rc = SaveRecords(con, s, records);
  if (rc != kOk) {
    UndoRecord(records, undo);
    RecordsFail(con, records, rc);
  }
  return rc;
}

void UndoRecord(NotifyRecords& records, const NotifyUndo& undo) {
  if (!undo.taken) return;
  if (NotifyRecord* r = Find(records, undo.destination)) r->notifiedNow = undo.wasNotified;
  records.thisRun.resize(undo.thisRun);
  records.changed = true;  // the file says otherwise until it is written again
}

void WriteNotifyRecords(Console& con, const NotifySettings& s, NotifyRecords& records) {
  if (!records.open) return;
  DosFs& fs = con.machine.fs;
  // Each notification was recorded before it was written: what is left is a date after today set
  // to today's, or a notification that failed after it was recorded.
  const int rc = records.changed && records.out.fd >= 0 ? SaveRecords(con, s, records) : kOk;
  if (records.out.fd >= 0) DosDiscard(fs, records.out);
  DosGiveBackLock(records.lock);
  records.open = false;
  if (rc != kOk) {
    Text error = ErrorTextFor(con, rc);
    LogLine(con.log,
            Text(" x ") + records.subject + " could not be written (" + error.view() + ")");
    ReportFailure(con.failures, records.subject, error);
  }
}

}  // namespace qln
