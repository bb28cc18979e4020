// The report: heading, one row per name list entry whose destination has files waiting,
// the unlisted destinations (also written to the adopted list), totals and the closing banner.
#include "report/report_writer.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "console/colours.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/pager.h"
#include "console/runlog.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "msgbase/address.h"
#include "notify/data_files.h"
#include "notify/notify.h"
#include "report/report_lines.h"
#include "report/run_state.h"
#include "scan/hold_table.h"

namespace qln {

namespace {

/// The named section: for each name list entry the destination it names, when files wait.
void WriteNamedRows(Run& run, RowColours& colours) {
  HoldTable& t = run.tally.hold;
  // The entries by their destination's address text, made once: every name list entry looks up
  // its own, in the order the entries were met.
  std::unordered_map<std::string, std::vector<std::size_t>> byText;
  for (std::size_t i = 0; i < t.entry.size(); ++i)
    byText[FormatNodeAddress(t.entry[i].destination).str()].push_back(i);
  static const std::vector<std::size_t> kNone;
  for (const NameEntry& entry : run.names.entry) {
    Text wanted = CutTo(FormatNodeAddress(entry.address), 20);
    auto found = byText.find(wanted.str());
    const HoldEntry* shown = nullptr;
    std::int32_t shownAge = 0;
    for (std::size_t i : found == byText.end() ? kNone : found->second) {
      HoldEntry& e = t.entry[i];
      if (RowBytes(e) <= 0) continue;
      std::int32_t age = AgeInDays(run, e);
      // Its notification first: the "Msg Created" line comes before the row. The check counts
      // files only: a row that outbound packets alone make is never notified (a notification
      // becomes a packet once the tosser exports it, and would make the node due again).
      if (e.bytes > 0)
        NotifyIfDue(run.console, run.settings.scan, run.settings.notify, run.notify, entry, e, age);
      e.listed = true;
      run.totalBytes += RowBytes(e);
      shown = &e;
      shownAge = age;
      if (const ZoneColour* z = ColoursFor(run.console.colours, e.destination.zone)) {
        colours.node = ColourTable(z->nodeColour);
        colours.size = ColourTable(z->sizeColour);
      }
    }
    if (shown != nullptr) {
      PageLine(run.console);
      WriteRow(run, colours, entry.name, shownAge, *shown);
    }
  }
}

/// Writes one line to the adopted list when it is open; a failed write ends the run.
void WriteAdopted(DosFile& f, bool open, std::string_view line) {
  if (!open) return;
  int err = WriteLineWithEnd(f, line);
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcReportWriter);
}

/// The unlisted section: destinations with files waiting that no name list entry showed, on
/// the screen, in the report files and in the adopted list as name list lines.
void WriteUnlisted(Run& run, const RowColours& colours, DosFile& adopted, bool open) {
  if (run.settings.showUnlisted) {
    for (HoldEntry& e : run.tally.hold.entry) {
      if (e.listed || RowBytes(e) <= 0) continue;
      run.totalBytes += RowBytes(e);
      Text label = FormatNodeAddress(e.destination);
      WriteAdopted(adopted, open, PadRight(label, 14) + " " + PadRight(label, 14).view() + " ");
      WriteRow(run, colours, label, AgeInDays(run, e), e);
    }
  }

  PageLine(run.console);
  ConsoleWriteLine(run.console, ScreenRule(run));
  PageLine(run.console);
}

/// The unlisted section with the adopted list: written beside the old list and put in its place
/// once complete; a run that ends before that leaves the old list as it was.
void WriteUnlistedRows(Run& run, const RowColours& colours) {
  DosFs& fs = run.console.machine.fs;
  DosFile adopted;
  const Text list = DataFilePath(run.settings.notify, kListFileName);
  // A dry run leaves the list as it is.
  int err = run.settings.notify.dryRun ? kOk : DosCreateReplacing(fs, list, adopted);
  bool open = err == kOk && !run.settings.notify.dryRun;
  // Its lines gather in memory and go out in big writes; a write that fails then shows when the
  // list is flushed at its close, as fatal as one that failed at its line.
  if (open) DosBufferWrites(adopted);
  if (err != kOk) {
    // The report needs nothing from the list: say so in the log and go on without it.
    Text error = ErrorTextFor(run.console, err);
    const Text subject = DataFileSubject(fs, list);
    LogLine(run.console.log,
            Text(" x ") + subject + " could not be created (" + error.view() + ")");
    ReportFailure(run.console.failures, subject, PathErrorText(run.console, list.view(), err));
  }
  try {
    WriteUnlisted(run, colours, adopted, open);
  } catch (...) {
    if (open) DosDiscard(fs, adopted);
    throw;  // on to the exit path
  }
  if (open) {
    err = DosCommit(fs, adopted);
    if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcReportWriter);
  }
}

}  // namespace

void WriteReport(Run& run) {
  WriteHeading(run);
  if (!run.tally.netmailFailure.empty()) {
    ConsoleWriteLine(run.console, Text("\x1b[1;31m") + run.tally.netmailFailure);
  } else if (run.tally.messageFilesFound == 0) {
    ConsoleWriteLine(run.console,
                     Text("\x1b[1;37m No *.MSG files found in the directory specified...") +
                         run.settings.scan.netmailDir.view());
  }

  RowColours colours{Text("\x1b[1;36m"), Text("\x1b[1;33m")};
  WriteNamedRows(run, colours);
  WriteUnlistedRows(run, colours);

  std::int64_t files = 0;
  for (const HoldEntry& e : run.tally.hold.entry) files += RowFiles(e);
  run.totalFiles = static_cast<std::int32_t>(files);
  WriteTotals(run);

  ClosingBanner(run.console);
}

}  // namespace qln
