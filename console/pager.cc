// The listing pause after every screenful, the closing banner with the last lines of the report
// files, and the key prompts.
#include "console/pager.h"

#include "console/console.h"
#include "console/errors.h"
#include "util/version.h"

namespace qln {

namespace {

constexpr std::string_view kProductLine = "Quorlen v" QLN_VERSION;

/// Rubs out a prompt of count - 1 visible characters (and the place the cursor stands on).
void RubOut(Console& con, int count) {
  for (int i = 0; i < count; ++i) ConsoleWrite(con, "\b \b");
}

void BannerToFiles(Console& con) {
  ReportFiles& r = con.reports;
  ReportWriteLine(r.asc, kProductLine);
  ReportWriteLine(r.ans, Text("\x1b[1;33m") + kProductLine);
  ReportWriteLine(r.asc, "");
  ReportWriteLine(r.ans, "");
  ReportWriteLine(r.asc, Text(r.closingText) + '\x01');
  ReportWriteLine(r.ans, Text("\x1b[1;35m") + r.closingText + '\x01' + "\x1b[0m");
  CloseReportFile(con.machine.fs, r.asc);
  CloseReportFile(con.machine.fs, r.ans);
}

/// Waits for one key press; its character. A signal before or during the wait ends the run.
int WaitForKey(Console& con) {
  EndOnPendingSignal();
  SettleStatus(con);
  Machine& m = con.machine;
  int key = ReadKey(m.display, m.screen, m.speaker, m.keys);
  EndOnPendingSignal();
  return key;
}

}  // namespace

void WriteBlankLine(Console& con) {
  ReportWriteLine(con.reports.asc, "");
  ReportWriteLine(con.reports.ans, "");
  ScreenNewLine(con);
}

void StartPaging(Console& con) {
  con.pager.pageCounter = 2;
  con.pager.pageLength = static_cast<std::uint16_t>(con.machine.screen.rows - 1);
}

void PageLine(Console& con) {
  if (con.reportToFiles || con.screenUnseen) return;
  Pager& p = con.pager;
  ++p.pageCounter;
  if (p.pageCounter != p.pageLength) return;
  ConsoleWrite(con, "\x1b[1;35mContinue Y/n ?");
  int key = WaitForKey(con);
  RubOut(con, 15);
  p.pageCounter = 0;
  if (key == 'N' || key == 'n') {
    ClosingBanner(con);
    throw ProgramEnd{0};
  }
}

void ClosingBanner(Console& con) {
  ScreenNewLine(con);
  if (con.reportToFiles) {
    ReportWriteLine(con.reports.asc, "");
    ReportWriteLine(con.reports.ans, "");
  }
  ConsoleWriteLine(con, Text("\x1b[1;33m") + kProductLine);
  if (con.reportToFiles) {
    BannerToFiles(con);
    return;
  }
  if (con.screenUnseen) return;
  ScreenNewLine(con);
  ConsoleWrite(con, "\x1b[1;35m[Press A Key]");
  WaitForKey(con);
  RubOut(con, 14);
}

}  // namespace qln
