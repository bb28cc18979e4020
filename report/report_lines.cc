// The lines of the report: a row, the heading and the totals. The screen gets coloured text
// through the console, the .ANS file the same colours, the .ASC file plain text.
#include "report/report_lines.h"

#include <string>

#include "console/colours.h"
#include "console/console.h"
#include "console/pager.h"
#include "console/report_files.h"
#include "console/runlog.h"
#include "host/clock.h"
#include "msgbase/stamp.h"
#include "report/run_state.h"
#include "scan/hold_table.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kHeadingText = "Oldest Msg (Days)           Bytes Files";
constexpr std::size_t kRuleWidth = 79;

/// Bytes and files, outbound packets among them: the grouped byte count right-aligned in 15, the
/// files in 6.
Text Sizes(Run& run, const HoldEntry& e) {
  return PadLeft(GroupedNumber(RowBytes(e), run.settings.notify.thousandsSeparator), 15) +
         SpacePadded(RowFiles(e), 6).view();
}

/// The label and age columns: " ", the label left-aligned in 51, " ", the age in 3, " ".
Text LabelAndAge(std::string_view label, std::int32_t age) {
  return Text(" ") + PadRight(label, 51).view() + " " + SpacePadded(age, 3).view() + " ";
}

/// The plain row: label, age, bytes and files in their columns.
Text PlainRow(Run& run, std::string_view label, std::int32_t age, const HoldEntry& e) {
  return LabelAndAge(label, age) + Sizes(run, e).view();
}

/// The same row with the node colour before the label and the size colour before the sizes.
Text ColouredRow(Run& run, const RowColours& c, std::string_view label, std::int32_t age,
                 const HoldEntry& e) {
  return c.node + LabelAndAge(label, age).view() + c.size.view() + Sizes(run, e).view();
}

/// The rule lines of the two report files, the .ANS one in the rule colour.
void WriteFileRules(Run& run) {
  ReportWrite(run.console.reports.ans, ColourTable(run.console.colours.ruleColour));
  ReportWriteLine(run.console.reports.asc, std::string(kRuleWidth, '-'));
  ReportWriteLine(run.console.reports.ans, std::string(kRuleWidth, '\xc4'));
}

/// After the totals, when files in the outbound wait that no mailer will send: "  2 files in the
/// outbound no mailer will send (5.000 bytes)", with ": see the log" when a log is kept.
void WriteStuckLine(Run& run) {
  const std::vector<StuckFile>& stuck = run.tally.stuck;
  if (stuck.empty()) return;
  std::int64_t bytes = 0;
  for (const StuckFile& f : stuck) bytes += f.bytes;
  Text line = Text("  ") + NumberToText(static_cast<std::int64_t>(stuck.size())).view() +
              (stuck.size() == 1 ? " file" : " files") + " in the outbound no mailer will send (" +
              GroupedNumber(bytes, run.settings.notify.thousandsSeparator).view() +
              (bytes == 1 ? " byte)" : " bytes)");
  if (LogWrites(run.console.log)) line += ": see the log";
  const Text coloured = Text(ColourTable(run.console.colours.totalColour)) + line;
  PageLine(run.console);
  ConsoleWriteLine(run.console, coloured);
  if (run.console.reportToFiles) {
    ReportWriteLine(run.console.reports.asc, line);
    ReportWriteLine(run.console.reports.ans, coloured);
  }
}

}  // namespace

std::int32_t AgeInDays(Run& run, const HoldEntry& e) {
  StampDate d = UnpackStampDate(e.oldestStamp);
  return DaysSince(d.year, d.month, d.day, Now(run.console.machine.clock));
}

void WriteRow(Run& run, const RowColours& c, std::string_view label, std::int32_t age,
              const HoldEntry& e) {
  Text coloured = ColouredRow(run, c, label, age, e);
  ConsoleWrite(run.console, coloured);
  if (run.console.reportToFiles) {
    ReportWrite(run.console.reports.asc, PlainRow(run, label, age, e));
    ReportWrite(run.console.reports.ans, coloured);
    WriteBlankLine(run.console);
  } else {
    ScreenNewLine(run.console);
  }
}

Text ScreenRule(Run& run) {
  return Text(ColourTable(run.console.colours.ruleColour)) + "\x19\xc4O";
}

void WriteHeading(Run& run) {
  const ColourScheme& cs = run.console.colours;
  ScreenNewLine(run.console);
  ConsoleWriteLine(run.console, Text(ColourTable(cs.titleColour)) + "\x1b[1;1H" +
                                    PadRight(run.reportTitle, 79).view());
  PageLine(run.console);
  ScreenNewLine(run.console);
  PageLine(run.console);
  // " Node", then 34 blanks as a repeat sequence, then the column names.
  ConsoleWriteLine(run.console,
                   Text(ColourTable(cs.headingColour)) + " Node" + "\x19\x20\x22" + kHeadingText);
  PageLine(run.console);
  ConsoleWriteLine(run.console, ScreenRule(run));

  if (run.console.reportToFiles) {
    ReportFile& asc = run.console.reports.asc;
    ReportFile& ans = run.console.reports.ans;
    ReportWriteLine(asc, run.reportTitle);
    ReportWriteLine(ans, Text("\x0c") + ColourTable(cs.titleColour) + run.reportTitle.view());
    ReportWriteLine(asc, "");
    ReportWriteLine(ans, "");
    if (run.settings.showReportDate) {
      LocalTime now = Now(run.console.machine.clock);
      Text when = DateText(now) + " " + TimeText(now).view();
      ReportWriteLine(asc, Text("Report created : ") + when);
      ReportWriteLine(ans, Text("\x1b[1;33mReport created : ") + when);
      ReportWriteLine(asc, "");
      ReportWriteLine(ans, "");
    }
    Text heading = Text(" Node") + std::string(34, ' ') + kHeadingText;
    ReportWriteLine(asc, heading);
    ReportWriteLine(ans, Text(ColourTable(cs.headingColour)) + heading.view());
    WriteFileRules(run);
  }
  PageLine(run.console);
}

void WriteTotals(Run& run) {
  Text totals =
      Text(" Total") +
      PadLeft(GroupedNumber(run.totalBytes, run.settings.notify.thousandsSeparator), 66).view() +
      SpacePadded(run.totalFiles, 6).view();
  ConsoleWriteLine(run.console, Text(ColourTable(run.console.colours.totalColour)) + totals);
  if (run.console.reportToFiles) {
    WriteFileRules(run);
    ReportWriteLine(run.console.reports.asc, totals);
    ReportWriteLine(run.console.reports.ans,
                    Text(ColourTable(run.console.colours.totalColour)) + totals);
  }
  WriteStuckLine(run);
}

}  // namespace qln
