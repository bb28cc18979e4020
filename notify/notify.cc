// The notification check of a named row: whether the destination is due for a notification, and
// writing it.
#include "notify/notify.h"

#include <cstdint>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "host/clock.h"
#include "msgbase/address.h"
#include "msgbase/free_number.h"
#include "msgbase/writer.h"
#include "notify/dry_run.h"
#include "scan/hold_table.h"
#include "notify/lock_record.h"
#include "notify/notify_outcome.h"
#include "notify/notify_record.h"
#include "notify/run_lock.h"
#include "report/run_state.h"
#include "scan/scan.h"
#include "util/dates.h"
#include "util/message_number.h"
#include "util/numbers.h"
#include "util/text.h"
#include "util/version.h"

namespace qln {

namespace {

constexpr std::string_view kProductText = "QLN v" QLN_VERSION;

// No message could be written: said on the screen and in the log, and the report goes on; the
// scheduler hears which destination went without its notification. What the screen said is the
// reason the JSON document gives.
Text ReportSkipped(Run& run, int error, const NodeAddress& destination) {
  Text what("Error ");
  what += NumberToText(error);
  what += " writing a notification into ";
  what += run.settings.netmailDir;
  what += ", skipped";
  ConsoleWriteLine(run.console, Text("\x1b[1;31m") + what);
  LogLine(run.console.log, Text(" x ") + what);
  ReportFailure(run.console.failures, run.settings.netmailDir,
                ErrorTextFor(run.console.machine.fs, error) + ", notification for " +
                    FormatNodeAddress(destination).view() + " skipped");
  return what;
}

// The records of NotifyEvery cannot be kept: the notification is skipped rather than risk a second
// one where the records would have allowed one. Said on the screen and in the log as a skip, and
// on standard error with where and why.
Text SkipForRecords(Run& run, const NodeAddress& destination) {
  const Text& why = run.notified.failure;
  Text what = Text("No notification for ") + FormatNodeAddress(destination).view() + ": " +
              run.notified.subject + " cannot be kept (" + why.view() + ")";
  ConsoleWriteLine(run.console, Text("\x1b[1;31m") + what);
  LogLine(run.console.log, Text(" x ") + what);
  ReportFailure(run.console.failures, run.notified.subject,
                why + ", notification for " + FormatNodeAddress(destination).view() + " skipped");
  return what;
}

// The template could not be opened: the notification went out with its header and kludge lines
// only, as the rules say. The log says so at each one, standard error once a run.
void ReportTemplate(Run& run, int error) {
  const Text& path = run.settings.notifyTemplate;
  const Text text = ErrorTextFor(run.console.machine.fs, error);
  LogLine(run.console.log, Text(" x Template ") + path + " could not be read (" + text.view() +
                               "): the notification has no body");
  if (run.templateReported) return;
  run.templateReported = true;
  ReportFailure(run.console.failures, path, text + ", notifications written without a body");
}

// A due notification, with what it needs held.
void WriteDue(Run& run, int n, const HoldEntry& e, std::int32_t ageDays, NotifyOutcome& outcome,
              NotificationValues& v) {
  const Settings& s = run.settings;
  const NameEntry& entry = run.names.entry[static_cast<std::size_t>(n)];
  if (!run.notified.failure.empty()) {
    outcome.kind = NotifyOutcomeKind::kSkipped;
    outcome.why = SkipForRecords(run, v.destination);
    return;
  }
  // A dry run notes what it would do, and does nothing.
  WouldNotify would{e.destination, v.destination, entry.name, e.bytes, ageDays};
  if (run.dryRun && run.settings.notifyEvery > 0) {
    if (const NotifyRecord* r = FindNotifyRecord(run.notified, v.destination);
        r != nullptr && r->year != 0) {
      would.lastDaysAgo = DaysSince(r->year, r->month, r->day, Now(run.console.machine.clock));
      would.heldBack = would.lastDaysAgo < run.settings.notifyEvery;
    }
  }
  if (NotifiedRecently(run, v.destination)) {
    if (run.dryRun) run.dryRunNotices.entry.push_back(would);
    outcome.kind = NotifyOutcomeKind::kHeldBack;
    if (const NotifyRecord* r = FindNotifyRecord(run.notified, v.destination)) {
      outcome.year = r->year;
      outcome.month = r->month;
      outcome.day = r->day;
    }
    return;
  }
  if (NotifiedByWaitedRun(run, v.destination)) {
    outcome.kind = NotifyOutcomeKind::kSkipped;
    outcome.why = "the run this one waited for notified it";
    return;
  }
  outcome.kind = NotifyOutcomeKind::kSkipped;
  if (run.dryRun) {
    run.dryRunNotices.entry.push_back(would);
    outcome.why = "a dry run writes nothing";
    return;
  }
  int rc = NextFreeMessageName(run.console.machine.fs, s.netmailDir,
                               static_cast<std::uint16_t>(s.notifyFirstNumber), v.path);
  if (rc != 0) {
    outcome.why = ReportSkipped(run, rc, v.destination);
    return;
  }
  v.fromName = s.notifyFrom;
  v.toName = s.notifyTo;
  v.subject = s.notifySubject;
  v.origin = run.addresses.address[0];
  v.attributes = s.notifyAttributes;
  v.flagsText = s.notifyFlags;
  v.productText = kProductText;
  v.templatePath = s.notifyTemplate;
  v.waitingBytes = e.bytes;
  v.waitingDays = ageDays;
  v.nodeText = CutTo(FormatNodeAddress(run.addresses.address[static_cast<std::size_t>(n)]), 20);
  v.nameText = entry.name;
  v.separator = s.thousandsSeparator;

  // Recorded before it is written: a run that ends in between leaves a record without its
  // notification, never a notification without its record.
  NotifyUndo undo;
  if (RecordBeforeNotifying(run, v.destination, undo) != kOk) {
    outcome.why = SkipForRecords(run, v.destination);
    return;
  }
  Text written;
  int templateError = kOk;
  try {
    rc = WriteNotification(run.console.machine.fs, run.console.machine.clock, v, written,
                           &templateError);
  } catch (...) {
    UndoRecord(run, undo);  // the half-written message is gone: so is its record
    throw;
  }
  if (rc != 0) {
    UndoRecord(run, undo);
    outcome.why = ReportSkipped(run, rc, v.destination);
    return;
  }
  if (templateError != kOk) ReportTemplate(run, templateError);
  // In a netmail directory given as an absolute host path the message is named as the host has
  // it: a new message file's name is in lower case.
  if (IsHostDirectory(s.netmailDir.view()))
    for (std::size_t c = s.netmailDir.length; c < written.length; ++c)
      written.bytes[c] = LowerChar(written.bytes[c]);
  ScreenWriteDirect(run.console, Text("Msg Created : ") + written + "\r\n");
  LogLine(run.console.log, Text(" * Notification ") + written + " written for " +
                               FormatNodeAddress(v.destination).view());
  outcome.kind = NotifyOutcomeKind::kWritten;
  outcome.file = written;
  std::string_view path = written.view();
  const long number = MessageNumberOf(path.substr(path.find_last_of("\\/") + 1));
  outcome.number = static_cast<std::uint16_t>(number > 0 ? number : 0);
  RecordNotification(run, v.destination);
}

}  // namespace

void CheckNotification(Run& run, int n, const HoldEntry& e, std::int32_t ageDays) {
  const Settings& s = run.settings;
  const NameEntry& entry = run.names.entry[static_cast<std::size_t>(n)];
  if (!entry.writeMsg || !run.notifyEnabled) return;
  NotifyOutcome outcome;
  outcome.destination = e.destination;
  NotificationValues v;
  v.destination = entry.hasAka ? run.addresses.aka[static_cast<std::size_t>(n)] : e.destination;
  outcome.notified = v.destination;
  const bool due = e.bytes >= s.notifyMinBytes || ageDays >= s.notifyMinDays;
  if (due) {
    FlushRunFiles(run.console);
    // A run that holds the lock for its whole report has it already; one that may wait for a key
    // takes it for this notification alone.
    const bool took = TakeNotifyLocks(run);
    try {
      WriteDue(run, n, e, ageDays, outcome, v);
    } catch (...) {
      if (took) GiveBackNotifyLocks(run);
      throw;
    }
    if (took) GiveBackNotifyLocks(run);
  }
  NoteNotifyOutcome(run.notifyOutcomes, outcome);
}

}  // namespace qln
