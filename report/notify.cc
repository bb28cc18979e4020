// The notification check of a named row: whether the destination is due for a notification, and
// writing it.
#include "report/notify.h"

#include <cstdint>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "msgbase/address.h"
#include "msgbase/free_number.h"
#include "msgbase/writer.h"
#include "report/hold_table.h"
#include "report/lock_record.h"
#include "report/notify_record.h"
#include "report/run_state.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

constexpr std::string_view kProductText = "QLN v1.20a";

// No message could be written: said on the screen and in the log, and the report goes on; the
// scheduler hears which destination went without its notification.
void ReportSkipped(Run& run, int error, const NodeAddress& destination) {
  Text what("Error ");
  what += NumberToText(error);
  what += " writing a notification into ";
  what += run.settings.netmailDir;
  what += ", skipped";
  ConsoleWriteLine(run.console, Text("\x1b[1;31m") + what);
  LogLine(run.console.log, Text(" x ") + what);
  // The caller passes the address the message was meant for, so the failure names the AKA when the
  // entry has one.
  ReportFailure(run.console.failures, run.settings.netmailDir,
                ErrorTextFor(run.console.machine.fs, error) + ", notification for " +
                    FormatNodeAddress(destination).view() + " skipped");
}

}  // namespace

// The limits are tested first, then the records of earlier notifications, and only then is a
// message number looked for. Each test that fails ends the check, so a row that is not due touches
// no files here.
void CheckNotification(Run& run, int n, const HoldEntry& e, std::int32_t ageDays) {
  const Settings& s = run.settings;
  const NameEntry& entry = run.names.entry[n];
  bool due = false;
  if (entry.writeMsg && run.notifyEnabled) {
    // Either limit is enough, and both include their own value: with notifyMinDays at 7, mail aged
    // 7 days is due however few bytes wait, and at 6 days only the bytes can make it so.
    if (e.bytes >= s.notifyMinBytes) due = true;
    if (ageDays >= s.notifyMinDays) due = true;
  }
  if (!due) return;

  FlushRunFiles(run.console);
  NotificationValues v;
  // From here on the AKA stands in for the row's address: it is looked up, written to and
  // recorded.
  v.destination = entry.hasAka ? run.addresses.aka[n] : e.destination;
  if (NotifiedRecently(run, v.destination) || NotifiedByWaitedRun(run, v.destination)) return;
  int rc = NextFreeMessageName(run.console.machine.fs, s.netmailDir,
                               static_cast<std::uint16_t>(s.notifyFirstNumber), v.path);
  if (rc != 0) {
    ReportSkipped(run, rc, v.destination);
    return;
  }
  v.fromName = s.notifyFrom;
  v.toName = s.notifyTo;
  v.subject = s.notifySubject;
  // Slot 0 is outside the name list, whose entries use 1 to 350.
  v.origin = run.addresses.address[0];
  v.attributes = s.notifyAttributes;
  v.flagsText = s.notifyFlags;
  v.productText = kProductText;
  v.templatePath = s.notifyTemplate;
  v.waitingBytes = e.bytes;
  v.waitingDays = ageDays;
  // The text shows the row's own address, even when the message goes to the AKA.
  v.nodeText = CutTo(FormatNodeAddress(run.addresses.address[n]), 20);
  v.nameText = entry.name;
  v.separator = s.thousandsSeparator;

  Text written;
  rc = WriteNotification(run.console.machine.fs, run.console.machine.clock, v, written);
  if (rc != 0) {
    ReportSkipped(run, rc, v.destination);
    return;
  }
  ScreenWriteDirect(run.console, Text("Msg Created : ") + written + "\r\n");
  LogLine(run.console.log, Text(" * Notification ") + written + " written for " +
                               FormatNodeAddress(v.destination).view());
  // Reached only after a successful write: a failed one leaves the destination unrecorded, so it
  // does not count as notified.
  RememberNotification(run, v.destination);
  RecordNotification(run, v.destination);
}

}  // namespace qln
