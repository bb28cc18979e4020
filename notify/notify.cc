// The notification check of a named row: whether the destination is due for a notification, and
// writing it.
#include "notify/notify.h"

#include <cstdint>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dossplit.h"
#include "host/clock.h"
#include "msgbase/address.h"
#include "msgbase/free_number.h"
#include "msgbase/writer.h"
#include "notify/dry_run.h"
#include "notify/lock_record.h"
#include "notify/name_list.h"
#include "notify/notify_outcome.h"
#include "notify/notify_record.h"
#include "notify/notify_settings.h"
#include "notify/notify_state.h"
#include "notify/run_lock.h"
#include "scan/hold_table.h"
#include "scan/scan.h"
#include "scan/scan_settings.h"
#include "util/dates.h"
#include "util/message_number.h"
#include "util/numbers.h"
#include "util/text.h"
#include "util/version.h"

namespace qln {

namespace {

constexpr std::string_view kProductText = "QLN v" QLN_VERSION;

/// What deciding and writing a notification works on.
struct Writing {
  Console& console;
  const ScanSettings& mail;  ///< the netmail directory written into, the own address
  const NotifySettings& settings;
  NotifyState& state;
};

// No message could be written: said on the screen and in the log, and the report goes on; the
// scheduler hears which destination went without its notification. What the screen said is the
// reason the JSON document gives.
Text ReportSkipped(const Writing& w, int error, const NodeAddress& destination) {
  Text what("Error ");
  what += NumberToText(error);
  what += " writing a notification into ";
  what += w.mail.netmailDir;
  what += ", skipped";
  ConsoleWriteLine(w.console, Text("\x1b[1;31m") + what);
  LogLine(w.console.log, Text(" x ") + what);
  ReportFailure(w.console.failures, w.mail.netmailDir,
                PathErrorText(w.console, w.mail.netmailDir.view(), error) + ", notification for " +
                    FormatNodeAddress(destination).view() + " skipped");
  return what;
}

// What keeps notifications apart cannot be had: the records of NotifyEvery cannot be kept, or
// the run lock's entry is not trusted. The notification is skipped rather than risk a second one.
// Said on the screen and in the log as a skip, and on standard error with where and why.
Text SkipFor(const Writing& w, const Text& subject, std::string_view state, const Text& why,
             const NodeAddress& destination) {
  Text what = Text("No notification for ") + FormatNodeAddress(destination).view() + ": " +
              subject + " " + state + " (" + why.view() + ")";
  ConsoleWriteLine(w.console, Text("\x1b[1;31m") + what);
  LogLine(w.console.log, Text(" x ") + what);
  ReportFailure(w.console.failures, subject,
                why + ", notification for " + FormatNodeAddress(destination).view() + " skipped");
  return what;
}

Text SkipForRecords(const Writing& w, const NodeAddress& destination) {
  return SkipFor(w, w.state.records.subject, "cannot be kept", w.state.records.failure,
                 destination);
}

// The template could not be opened: the notification went out with its header and kludge lines
// only, as the rules say. The log says so at each one, standard error once a run.
void ReportTemplate(const Writing& w, int error) {
  const Text& path = w.settings.notifyTemplate;
  const Text text = ErrorTextFor(w.console, error);
  LogLine(w.console.log, Text(" x Template ") + path + " could not be read (" + text.view() +
                             "): the notification has no body");
  if (w.state.templateReported) return;
  w.state.templateReported = true;
  ReportFailure(w.console.failures, path, text + ", notifications written without a body");
}

// A due notification, with what it needs held.
void WriteDue(const Writing& w, const NameEntry& entry, const HoldEntry& e, std::int32_t ageDays,
              NotifyOutcome& outcome, NotificationValues& v) {
  const NotifySettings& s = w.settings;
  if (!w.state.lockFailure.empty()) {
    outcome.kind = NotifyOutcomeKind::kSkipped;
    outcome.why =
        SkipFor(w, w.state.lockSubject, "is not trusted", w.state.lockFailure, v.destination);
    return;
  }
  if (!w.state.records.failure.empty()) {
    outcome.kind = NotifyOutcomeKind::kSkipped;
    outcome.why = SkipForRecords(w, v.destination);
    return;
  }
  // A dry run notes what it would do, and does nothing.
  WouldNotify would{e.destination, v.destination, entry.name, e.bytes, ageDays};
  if (s.dryRun && s.notifyEvery > 0) {
    if (const NotifyRecord* r = FindNotifyRecord(w.state.records, v.destination);
        r != nullptr && r->year != 0) {
      would.lastDaysAgo = DaysSince(r->year, r->month, r->day, Now(w.console.machine.clock));
      would.heldBack = would.lastDaysAgo < s.notifyEvery;
    }
  }
  if (NotifiedRecently(w.console, s, w.state.records, v.destination)) {
    if (s.dryRun) w.state.dryRunNotices.entry.push_back(would);
    outcome.kind = NotifyOutcomeKind::kHeldBack;
    if (const NotifyRecord* r = FindNotifyRecord(w.state.records, v.destination)) {
      outcome.year = r->year;
      outcome.month = r->month;
      outcome.day = r->day;
    }
    return;
  }
  if (NotifiedByWaitedRun(w.console, w.state.lockRecord, v.destination)) {
    outcome.kind = NotifyOutcomeKind::kSkipped;
    outcome.why = "the run this one waited for notified it";
    return;
  }
  outcome.kind = NotifyOutcomeKind::kSkipped;
  if (s.dryRun) {
    w.state.dryRunNotices.entry.push_back(would);
    outcome.why = "a dry run writes nothing";
    return;
  }
  int rc = NextFreeMessageName(w.console.machine.fs, w.mail.netmailDir,
                               static_cast<std::uint16_t>(s.notifyFirstNumber), v.path);
  if (rc != 0) {
    outcome.why = ReportSkipped(w, rc, v.destination);
    return;
  }
  v.fromName = s.notifyFrom;
  v.toName = s.notifyTo;
  v.subject = s.notifySubject;
  v.origin = w.mail.own;
  v.attributes = s.notifyAttributes;
  v.flagsText = s.notifyFlags;
  v.productText = kProductText;
  v.templatePath = s.notifyTemplate;
  v.waitingBytes = e.bytes;
  v.waitingDays = ageDays;
  v.nodeText = CutTo(FormatNodeAddress(entry.address), 20);
  v.nameText = entry.name;
  v.separator = s.thousandsSeparator;
  v.codePage = &w.console.machine.screen.font;  // a UTF-8 template is written in it

  // Decided in the journal before it is written, and counted only once it has its number: a run
  // that ends in between costs one repeat, never a notification without its record.
  NotifyUndo undo;
  if (RecordBeforeNotifying(w.console, s, w.state.records, v.destination, undo) != kOk) {
    outcome.why = SkipForRecords(w, v.destination);
    return;
  }
  Text written;
  int templateError = kOk;
  try {
    rc = WriteNotification(w.console.machine.fs, w.console.machine.clock, v, written,
                           &templateError);
  } catch (...) {
    UndoRecord(w.console, w.state.records,
               undo);  // the half-written message is gone, as its record
    throw;
  }
  if (rc != 0) {
    UndoRecord(w.console, w.state.records, undo);
    outcome.why = ReportSkipped(w, rc, v.destination);
    return;
  }
  if (templateError != kOk) ReportTemplate(w, templateError);
  // In a netmail directory given as an absolute host path the message is named as the host has
  // it: a new message file's name is in lower case.
  if (IsHostDirectory(w.mail.netmailDir.view()))
    for (std::size_t c = w.mail.netmailDir.length; c < written.length; ++c)
      written.bytes[c] = LowerChar(written.bytes[c]);
  ScreenWriteDirect(w.console, Text("Msg Created : ") + written + "\r\n");
  LogLine(w.console.log, Text(" * Notification ") + written + " written for " +
                             FormatNodeAddress(v.destination).view());
  outcome.kind = NotifyOutcomeKind::kWritten;
  outcome.file = written;
  const long number = MessageNumberOf(SplitDosPath(written.view()).name);
  outcome.number = static_cast<std::uint16_t>(number > 0 ? number : 0);
  RecordWritten(w.console, w.state.records, v.destination, outcome.number);
  RecordNotification(w.console, w.state.lockRecord, v.destination);
}

}  // namespace

void NotifyIfDue(Console& con, const ScanSettings& mail, const NotifySettings& s,
                 NotifyState& state, const NameEntry& entry, const HoldEntry& e,
                 std::int32_t ageDays) {
  if (!entry.writeMsg || !state.enabled) return;
  const Writing w{con, mail, s, state};
  NotifyOutcome outcome;
  outcome.destination = e.destination;
  NotificationValues v;
  v.destination = entry.hasAka ? entry.aka : e.destination;
  outcome.notified = v.destination;
  const bool due = e.bytes >= s.notifyMinBytes || ageDays >= s.notifyMinDays;
  if (due) {
    FlushRunFiles(con);
    // A run that holds the lock for its whole report has it already; one that may wait for a key
    // takes it for this notification alone.
    const bool took = TakeNotifyLocks(con, mail.netmailDir, s, state);
    try {
      WriteDue(w, entry, e, ageDays, outcome, v);
    } catch (...) {
      if (took) GiveBackNotifyLocks(con, s, state, false);
      throw;
    }
    if (took) GiveBackNotifyLocks(con, s, state, false);
  }
  NoteNotifyOutcome(state.outcomes, outcome);
}

}  // namespace qln
