// The pieces of the report: rows, the heading and the totals. The screen gets coloured text
// through the console, the .ANS file the same colours, the .ASC file plain text.
#include "report/report_parts.h"

#include <string>

#include "console/colours.h"
#include "console/console.h"
#include "console/report_files.h"
#include "msgbase/stamp.h"
#include "platform/clock.h"
#include "report/hold_table.h"
#include "report/run_state.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kHeadingText = "Oldest Msg (Days)           Bytes Files";
constexpr std::size_t kRuleWidth = 79;

/// Bytes and files: the grouped byte count right-aligned in 15, the files in 6.
Text Sizes(Run& run, const HoldEntry& e) {
  return PadLeft(GroupedNumber(e.bytes, run.settings.thousandsSeparator), 15) +
         SpacePadded(e.files, 6).view();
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
  ReportWrite(run, run.reports.ans, ColourTable(run.colours.ruleColour));
  ReportWriteLine(run, run.reports.asc, std::string(kRuleWidth, '-'));
  ReportWriteLine(run, run.reports.ans, std::string(kRuleWidth, '\xc4'));
}

}  // namespace

std::int32_t AgeInDays(Run& run, const HoldEntry& e) {
  StampDate d = UnpackStampDate(e.oldestStamp);
  return DaysSince(d.year, d.month, d.day, Now(run.machine.clock));
}

void WriteRow(Run& run, const RowColours& c, std::string_view label, std::int32_t age,
              const HoldEntry& e) {
  Text coloured = ColouredRow(run, c, label, age, e);
  ConsoleWrite(run, coloured);
  if (run.reportToFiles) {
    ReportWrite(run, run.reports.asc, PlainRow(run, label, age, e));
    ReportWrite(run, run.reports.ans, coloured);
    WriteBlankLine(run);
  } else {
    ScreenNewLine(run);
  }
}

Text ScreenRule(Run& run) {
  return Text(ColourTable(run.colours.ruleColour)) + "\x19\xc4O";
}

void WriteHeading(Run& run) {
  const ColourScheme& cs = run.colours;
  ScreenNewLine(run);
  ConsoleWriteLine(run, Text(ColourTable(cs.titleColour)) + "\x1b[1;1H" +
                            PadRight(run.reportTitle, 79).view());
  PageLine(run);
  ScreenNewLine(run);
  PageLine(run);
  // " Node", then 34 blanks as a repeat sequence, then the column names.
  ConsoleWriteLine(run, Text(ColourTable(cs.headingColour)) + " Node" + "\x19\x20\x22" +
                            kHeadingText);
  PageLine(run);
  ConsoleWriteLine(run, ScreenRule(run));

  if (run.reportToFiles) {
    ReportFile& asc = run.reports.asc;
    ReportFile& ans = run.reports.ans;
    ReportWriteLine(run, asc, run.reportTitle);
    ReportWriteLine(run, ans, Text("\x0c") + ColourTable(cs.titleColour) + run.reportTitle.view());
    ReportWriteLine(run, asc, "");
    ReportWriteLine(run, ans, "");
    if (run.settings.showReportDate) {
      LocalTime now = Now(run.machine.clock);
      Text when = DateText(now) + " " + TimeText(now).view();
      ReportWriteLine(run, asc, Text("Report created : ") + when);
      ReportWriteLine(run, ans, Text("\x1b[1;33mReport created : ") + when);
      ReportWriteLine(run, asc, "");
      ReportWriteLine(run, ans, "");
    }
    Text heading = Text(" Node") + std::string(34, ' ') + kHeadingText;
    ReportWriteLine(run, asc, heading);
    ReportWriteLine(run, ans, Text(ColourTable(cs.headingColour)) + heading.view());
    WriteFileRules(run);
  }
  PageLine(run);
}

void WriteTotals(Run& run) {
  Text totals = Text(" Total") +
                PadLeft(GroupedNumber(run.totalBytes, run.settings.thousandsSeparator), 66)
                    .view() +
                SpacePadded(run.totalFiles, 6).view();
  ConsoleWriteLine(run, Text(ColourTable(run.colours.totalColour)) + totals);
  if (run.reportToFiles) {
    WriteFileRules(run);
    ReportWriteLine(run, run.reports.asc, totals);
    ReportWriteLine(run, run.reports.ans, Text(ColourTable(run.colours.totalColour)) + totals);
  }
}

}  // namespace qln
