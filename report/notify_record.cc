// The notification records: read as name list lines are, written whole through a temporary file
// that takes the old one's place only once it is complete.
#include "report/notify_record.h"

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "host/clock.h"
#include "report/data_files.h"
#include "report/run_state.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kHeading =
    "; The last notification written for each destination (address, date), for NotifyEvery";

/// The record of dest, or nullptr.
NotifyRecord* Find(NotifyRecords& records, const NodeAddress& dest) {
  return const_cast<NotifyRecord*>(FindNotifyRecord(records, dest));
}

/// A new record at the end of the table; the last one once the table is full.
NotifyRecord& Add(NotifyRecords& records, const NodeAddress& dest) {
  if (records.count < kNotifyRecords) ++records.count;
  NotifyRecord& r = records.entry[records.count - 1];
  r = NotifyRecord{};
  r.destination = dest;
  return r;
}

/// A line "zone:net/node.point yyyy-mm-dd"; comments, blank and malformed lines are passed over.
void ReadRecordLine(NotifyRecords& records, std::string_view line) {
  if (line.empty() || line[0] == ';' || WordCount(line) < 2) return;
  Text date = ExtractWords(line, 2, 1);
  std::string_view d = date.view();
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return;
  std::int32_t year = 0, month = 0, day = 0;
  if (!ParseNumber(d.substr(0, 4), year) || !ParseNumber(d.substr(5, 2), month) ||
      !ParseNumber(d.substr(8, 2), day))
    return;
  NodeAddress dest = ParseNodeAddress(ExtractWords(line, 1, 1));
  NotifyRecord* r = Find(records, dest);
  if (r == nullptr) r = &Add(records, dest);
  r->year = year;
  r->month = month;
  r->day = day;
}

}  // namespace

const NotifyRecord* FindNotifyRecord(const NotifyRecords& records, const NodeAddress& dest) {
  for (int i = 0; i < records.count; ++i)
    if (records.entry[i].destination == dest) return &records.entry[i];
  return nullptr;
}

void ReadNotifyRecords(Run& run) {
  run.notified = NotifyRecords{};
  if (run.settings.notifyEvery <= 0) return;
  TextReader r;
  DosFs& fs = run.console.machine.fs;
  const Text path = DataFilePath(run.settings, kNotifyRecordName);
  int rc = OpenText(fs, path, r);
  if (rc == kFileNotFound || rc == kPathNotFound) return;  // nobody notified yet
  if (rc != kOk) {
    // Without the records every due destination is notified, as without NotifyEvery.
    ReportFailure(run.console.failures, DataFileSubject(fs, path), ErrorTextFor(fs, rc));
    return;
  }
  Text line;
  while (TextReadLine(r, line)) ReadRecordLine(run.notified, line);
  const int error = r.error;
  if (error != kOk)
    ReportFailure(run.console.failures, DataFileSubject(fs, path), ErrorTextFor(fs, error));
}

bool NotifiedRecently(Run& run, const NodeAddress& dest) {
  const std::int32_t every = run.settings.notifyEvery;
  if (every <= 0) return false;
  const NotifyRecord* r = Find(run.notified, dest);
  if (r == nullptr || r->year == 0) return false;  // none before this run
  std::int16_t days = DaysSince(r->year, r->month, r->day, Now(run.console.machine.clock));
  if (days >= every) return false;
  LogLine(run.console.log, Text(" x No notification for ") + FormatNodeAddress(dest).view() +
                               ": the last was " + NumberToText(days).view() +
                               " days ago (NotifyEvery " + NumberToText(every).view() + ")");
  return true;
}

void RememberNotification(Run& run, const NodeAddress& dest) {
  if (run.settings.notifyEvery <= 0) return;
  NotifyRecord* r = Find(run.notified, dest);
  if (r == nullptr) r = &Add(run.notified, dest);
  r->notifiedNow = true;
}

void WriteNotifyRecords(Run& run) {
  NotifyRecords& records = run.notified;
  if (run.settings.notifyEvery <= 0) return;
  bool any = false;
  for (int i = 0; i < records.count; ++i) any = any || records.entry[i].notifiedNow;
  if (!any) return;

  DosFs& fs = run.console.machine.fs;
  const LocalTime today = Now(run.console.machine.clock);
  const Text path = DataFilePath(run.settings, kNotifyRecordName);
  DosFile f;
  int rc = DosCreateReplacing(fs, path, f);
  if (rc == kOk) rc = WriteLineWithEnd(f, kHeading);
  for (int i = 0; rc == kOk && i < records.count; ++i) {
    const NotifyRecord& r = records.entry[i];
    int year = r.notifiedNow ? today.year : r.year;
    int month = r.notifiedNow ? today.month : r.month;
    int day = r.notifiedNow ? today.day : r.day;
    rc = WriteLineWithEnd(f, PadRight(FormatNodeAddress(r.destination), 20) + " " +
                                 ZeroPadded(year, 4).view() + "-" + ZeroPadded(month, 2).view() +
                                 "-" + ZeroPadded(day, 2).view());
  }
  if (rc == kOk) {
    rc = DosCommit(fs, f);  // the old records stay whole until the new ones are complete
  } else if (f.fd >= 0) {
    DosDiscard(fs, f);
  }
  if (rc != kOk) {
    // The notifications are written; only the spacing of the next ones is at risk.
    Text error = ErrorTextFor(fs, rc);
    const Text subject = DataFileSubject(fs, path);
    LogLine(run.console.log,
            Text(" x ") + subject + " could not be written (" + error.view() + ")");
    ReportFailure(run.console.failures, subject, error);
  }
}

}  // namespace qln
