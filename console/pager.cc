// The listing pause after every screenful, the closing banner with the last lines of the report
// files, and the key prompts.
#include "console/errors.h"
#include "report/run_state.h"

namespace qln {

namespace {

constexpr std::string_view kProductLine = "Quorlen v1.20a";

/// Rubs out a prompt of count - 1 visible characters (and the place the cursor stands on).
void RubOut(Run& run, int count) {
  for (int i = 0; i < count; ++i) ConsoleWrite(run, "\b \b");
}

void BannerToFiles(Run& run) {
  ReportFiles& r = run.reports;
  ReportWriteLine(run, r.asc, kProductLine);
  ReportWriteLine(run, r.ans, Text("\x1b[1;33m") + kProductLine);
  ReportWriteLine(run, r.asc, "");
  ReportWriteLine(run, r.ans, "");
  ReportWriteLine(run, r.asc, Text(run.settings.closingText) + '\x01');
  ReportWriteLine(run, r.ans, Text("\x1b[1;35m") + run.settings.closingText + '\x01' + "\x1b[0m");
  CloseReportFile(run, r.asc);
  CloseReportFile(run, r.ans);
}

/// Waits for one key press; its character. A signal before or during the wait ends the run.
int WaitForKey(Run& run) {
  EndOnPendingSignal();
  Machine& m = run.machine;
  int key = ReadKey(m.display, m.screen, m.speaker, m.keys);
  EndOnPendingSignal();
  return key;
}

}  // namespace

void WriteBlankLine(Run& run) {
  ReportWriteLine(run, run.reports.asc, "");
  ReportWriteLine(run, run.reports.ans, "");
  ScreenNewLine(run);
}

void StartPaging(Run& run) {
  run.pager.pageCounter = 2;
  run.pager.pageLength = static_cast<std::uint16_t>(run.machine.screen.rows - 1);
}

void PageLine(Run& run) {
  if (run.reportToFiles) return;
  Pager& p = run.pager;
  ++p.pageCounter;
  if (p.pageCounter != p.pageLength) return;
  ConsoleWrite(run, "\x1b[1;35mContinue Y/n ?");
  int key = WaitForKey(run);
  RubOut(run, 15);
  p.pageCounter = 0;
  if (key == 'N' || key == 'n') {
    ClosingBanner(run);
    throw ProgramEnd{0};
  }
}

void ClosingBanner(Run& run) {
  ScreenNewLine(run);
  if (run.reportToFiles) {
    ReportWriteLine(run, run.reports.asc, "");
    ReportWriteLine(run, run.reports.ans, "");
  }
  ConsoleWriteLine(run, Text("\x1b[1;33m") + kProductLine);
  if (run.reportToFiles) {
    BannerToFiles(run);
    return;
  }
  ScreenNewLine(run);
  ConsoleWrite(run, "\x1b[1;35m[Press A Key]");
  WaitForKey(run);
  RubOut(run, 14);
}

}  // namespace qln
