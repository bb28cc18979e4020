// The report run: the run state set up, then the name list, the colours, the scan and the
// report, in that order.
#include "report/run_sequence.h"

#include "console/colours.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/pager.h"
#include "console/report_files.h"
#include "console/runlog.h"
#include "dosfs/dosaccess.h"
#include "dosfs/doserror.h"
#include "dosfs/dossearch.h"
#include "host/read_ahead.h"
#include "msgbase/address.h"
#include "notify/dry_run.h"
#include "notify/name_list.h"
#include "notify/notify_record.h"
#include "notify/run_lock.h"
#include "pc/screen.h"
#include "report/json_document.h"
#include "report/nodelists.h"
#include "report/report_writer.h"
#include "report/run_history.h"
#include "report/run_state.h"
#include "scan/file_box.h"
#include "scan/outbound.h"
#include "scan/scan.h"
#include "scan/scan_settings.h"
#include "util/numbers.h"
#include "util/version.h"

namespace qln {

namespace {

/// Creates one report file and logs how that went; a file that cannot be created is left out.
void CreateOne(Run& run, ReportFile& f, std::string_view extension) {
  const Text& base = run.settings.reportBaseName;
  int err = CreateReportFile(run.console.machine.fs, f, base + extension);
  // A host path names the file by its real name ("hold.asc"), a DOS path as it is written.
  const Text shown(DosShownPath(run.console.machine.fs, (base + extension).view()));
  Text line = Text(" x ") + shown;
  if (err == kOk) {
    line += " successfully created";
  } else {
    Text error = ErrorTextFor(run.console, err);
    line += " could not be created (";
    line += error.view();
    line += ")";
    ReportFailure(run.console.failures, shown,
                  PathErrorText(run.console, (base + extension).view(), err));
  }
  LogLine(run.console.log, line);
}

/// The configured title, or the default; underscores stand for blanks.
Text PrepareTitle(const Text& configured) {
  Text title = configured.empty() ? Text(" Things waiting to be picked up...") : configured;
  for (std::size_t i = 0; i < title.length; ++i)
    if (title.bytes[i] == '_') title.bytes[i] = ' ';
  return title;
}

}  // namespace

void RunHoldReport(Run& run) {
  const Settings& s = run.settings;
  run.settings.scan.own = ParseWrittenAddress(s.ownAddress);

  // A dry run keeps no log and writes no report files; it shows what the run would.
  run.console.log.enabled =
      (s.keepLog == 'Y' || s.keepLog == 'y') && !s.reportBaseName.empty() && !s.notify.dryRun;
  if (run.console.log.enabled) {
    // A run without its log goes on; the scheduler hears of it.
    int rc = OpenRunLog(run.console.log, run.console.machine.fs, s.reportBaseName);
    if (rc != kOk)
      ReportFailure(run.console.failures, run.console.log.failedPath,
                    ErrorTextFor(run.console, rc));
  }

  run.console.colours = ColourScheme{};  // the scheme's defaults until COLORS.QLN says otherwise

  ClearWindow(run.console.machine.screen);

  run.notify.enabled = s.notify.notifyFirstNumber != 0;

  run.console.reportToFiles = !s.reportBaseName.empty();
  run.console.reports.closingText = s.closingText;
  if (run.console.reportToFiles && !s.notify.dryRun) {
    CreateOne(run, run.console.reports.asc, ".ASC");
    CreateOne(run, run.console.reports.ans, ".ANS");
  }

  LogLine(run.console.log, " * Version : v" QLN_VERSION);

  run.reportTitle = PrepareTitle(s.reportTitle);

  StartPaging(run.console);

  ScanSettings& scan = run.settings.scan;
  scan.pointNet =
      static_cast<std::uint16_t>(TextToNumber(run.console.machine.environment.pointNet));
  if (scan.pointNet > 0) {
    LogLine(run.console.log, Text(" x POINTNET environment variabele found (") +
                                 NumberToText(scan.pointNet).view() + ")");
  }

  // QLN_THREADS forces the number of threads that read the netmail ahead of the scan; 1 reads
  // each message when the scan comes to it.
  const std::string& threads = run.console.machine.environment.threads;
  scan.readAheadThreads = ReadAheadThreads(threads);
  scan.readAheadDiskReaders = ReadAheadDiskReaders(scan.readAheadThreads, threads);
  // A wait for the lock that is not a whole number is said whether or not the run takes the lock.
  run.settings.notify.lockWaitSeconds = ReadLockWait(run.console);

  // Each phase's log lines reach the disk before the next phase begins, and before every
  // notification: a disk that filled ends the run before anything is sent.
  FlushRunFiles(run.console);
  ReadNameList(run.console, s.searchVariable, s.configPath, run.names);
  ReportNameListMistakes(run.console, run.names);
  FlushRunFiles(run.console);
  ReadNodelists(run);
  LoadColourScheme(run.console, s.searchVariable, s.configPath);
  FlushRunFiles(run.console);
  // The run history tells waiting items apart by their identity: the scans keep them for it.
  run.tally.hold.keepItems = !s.historyFile.empty();
  ScanNetmail(run.console, scan, run.tally);
  FlushRunFiles(run.console);
  ScanOutbound(run.console, scan, run.tally.hold, run.tally.stuck);
  ScanFileBoxes(run.console, scan, run.tally.hold);
  SettleStatus(run.console);  // the scans' last status line, before anything reads the screen
  FlushRunFiles(run.console);
  // Before any lock is taken: the history's own wait for another writer never holds the run lock.
  ReadRunHistory(run);
  FlushRunFiles(run.console);
  // A run that may notify and never waits for a key holds the run lock (and the records) for the
  // whole report, where its notifications are written; one that may wait takes it for each
  // notification instead, and one that may not notify never takes it. A dry run takes nothing and
  // only reads the records.
  const NotifySettings& ns = s.notify;
  if (ns.dryRun) ReadNotifyRecords(run.console, ns, run.notify.records);
  const bool held = MayNotify(run.notify, run.names) && !MayWaitForKeys(run.console) &&
                    TakeNotifyLocks(run.console, scan.netmailDir, ns, run.notify);
  try {
    WriteReport(run);
  } catch (...) {
    // What was notified is recorded whatever ends the run.
    if (held) GiveBackNotifyLocks(run.console, ns, run.notify, true);
    throw;
  }
  if (ns.dryRun) {
    ListDryRunNotices(run.console, ns, run.notify);
    return;
  }
  // The records are written back once: here by a run that held them for its report, else taken
  // once more by a run that took them for each notification.
  if (held) {
    WriteNotifyRecords(run.console, ns, run.notify.records, true);
  } else {
    FoldNotifyRecords(run.console, ns, run.notify);
  }
  // The JsonFile and the HtmlFile are written under the run lock, so that an older run's document
  // never replaces a newer one's: a run that holds none takes it for that moment.
  int lock = kOk;
  const bool alone = !held && (!s.jsonFile.empty() || !s.htmlFile.empty());
  if (alone) lock = TakeRunLockAlone(run.console, scan.netmailDir, ns.lockWaitSeconds);
  if (lock == kOk) {
    WriteJsonFile(run);
    WriteHtmlFile(run);
  } else {
    SkipJsonAndHtmlFiles(run, Text("another run holds ") + scan.netmailDir + kLockFileName +
                                  " (waited " + NumberToText(ns.lockWaitSeconds).view() +
                                  " seconds)");
  }
  if (held) GiveBackNotifyLocks(run.console, ns, run.notify, true);
  if (alone) GiveBackRunLockAlone(run.console);
  // After the run lock is given back: the history's own wait never holds it.
  RecordRunHistory(run);
}

}  // namespace qln
