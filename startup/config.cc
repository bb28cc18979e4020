// The configuration file: 19 positional lines, each read by its kind into Settings, then keyword
// lines.
#include "startup/config.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/textfile.h"
#include "report/run_history.h"
#include "report/run_state.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// How a line is read: its kind, and for text lines the field's width.
struct LineRule {
  LineKind kind;
  std::size_t width;
};

/// A number line: its first blank-delimited word is the number (only the space is a blank: a tab
/// belongs to the word); an empty or blank line reads as 0, a word that is not a number is
/// error 106.
std::int32_t NumberOfLine(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  std::size_t end = start;
  while (end < line.size() && line[end] != ' ') ++end;
  if (start == end) return 0;
  std::int32_t value = 0;
  if (!ParseNumber(line.substr(start, end - start), value)) QLN_FATAL(106, kSrcConfig);
  return value;
}

/// The value of a line's text by its rule.
LineValue ValueOf(const Text& line, const LineRule& rule) {
  LineValue v;
  switch (rule.kind) {
    case LineKind::Text:
      v.text = CutTo(line, rule.width);
      break;
    case LineKind::Path:
      v.text = CutTo(line, rule.width);
      if (v.text.view().find('\0') != std::string_view::npos) QLN_FATAL(106, kSrcConfig);
      break;
    case LineKind::Character:
      v.text = CutTo(line, 1);
      break;
    case LineKind::Flag:
      v.flag = !line.empty() && (line.At(1) == 'Y' || line.At(1) == 'y');
      break;
    case LineKind::Number:
      v.number = NumberOfLine(line);
      break;
  }
  return v;
}

/// Reads one line's text for its rule; a line past the end of the file is empty.
Text ReadLine(TextReader& r, const LineRule& rule) {
  Text line;
  const bool text = rule.kind == LineKind::Text || rule.kind == LineKind::Path;
  std::size_t width = text ? rule.width : Text::kCapacity;
  if (!TextReadLine(r, line, width)) line = Text();
  if (r.error != 0) QLN_FATAL(r.error, kSrcConfig);
  return line;
}

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }
std::string Decimal(std::int64_t n) { return std::string(NumberToText(n).view()); }

// The 19 lines, each described once: adding what a line says is changing its row here (and its
// field in the settings); the manual's table follows these rows, a test holds them together.
// clang-format off
constexpr ConfigLine kConfigLines[19] = {
    {1, "netmail directory", LineKind::Path, 255,
     [](Settings& s, const LineValue& v) { s.scan.netmailDir = v.text; },
     [](const Settings& s) { return s.scan.netmailDir.str(); }, LineCheck::kNetmailDir},
    {2, "report base name", LineKind::Path, 255,
     [](Settings& s, const LineValue& v) { s.reportBaseName = v.text; },
     [](const Settings& s) { return s.reportBaseName.str(); }, LineCheck::kReportBase},
    {3, "report title", LineKind::Text, 255,
     [](Settings& s, const LineValue& v) { s.reportTitle = v.text; },
     [](const Settings& s) { return s.reportTitle.str(); }, LineCheck::kValue},
    {4, "keep the run log", LineKind::Character, 1,
     [](Settings& s, const LineValue& v) { s.keepLog = v.text.empty() ? 0 : v.text.At(1); },
     [](const Settings& s) { return YesNo(s.keepLog == 'Y' || s.keepLog == 'y'); },
     LineCheck::kYesNo},
    {5, "closing line of the report files", LineKind::Text, 255,
     [](Settings& s, const LineValue& v) { s.closingText = v.text; },
     [](const Settings& s) { return s.closingText.str(); }, LineCheck::kValue},
    {6, "own address", LineKind::Text, 255,
     [](Settings& s, const LineValue& v) { s.ownAddress = v.text; },
     [](const Settings& s) { return s.ownAddress.str(); }, LineCheck::kAddress},
    {7, "thousands separator", LineKind::Character, 1,
     [](Settings& s, const LineValue& v) { s.notify.thousandsSeparator = v.text; },
     [](const Settings& s) { return s.notify.thousandsSeparator.str(); }, LineCheck::kSeparator},
    {8, "sender whose file attaches are counted", LineKind::Text, 35,
     [](Settings& s, const LineValue& v) { s.scan.attachSender = UpperCase(v.text); },
     [](const Settings& s) { return s.scan.attachSender.str(); }, LineCheck::kSender},
    {9, "\"Report created\" line", LineKind::Flag, 1,
     [](Settings& s, const LineValue& v) { s.showReportDate = v.flag; },
     [](const Settings& s) { return YesNo(s.showReportDate); }, LineCheck::kYesNo},
    {10, "show unlisted destinations", LineKind::Flag, 1,
     [](Settings& s, const LineValue& v) { s.showUnlisted = v.flag; },
     [](const Settings& s) { return YesNo(s.showUnlisted); }, LineCheck::kYesNo},
    {11, "first notification message number", LineKind::Number, 0,
     [](Settings& s, const LineValue& v) { s.notify.notifyFirstNumber = v.number; },
     [](const Settings& s) { return Decimal(s.notify.notifyFirstNumber); },
     LineCheck::kFirstNumber},
    {12, "notify at this many waiting bytes", LineKind::Number, 0,
     [](Settings& s, const LineValue& v) { s.notify.notifyMinBytes = v.number; },
     [](const Settings& s) { return Decimal(s.notify.notifyMinBytes); }, LineCheck::kNumber},
    {13, "notify after this many days", LineKind::Number, 0,
     [](Settings& s, const LineValue& v) { s.notify.notifyMinDays = v.number; },
     [](const Settings& s) { return Decimal(s.notify.notifyMinDays); }, LineCheck::kNumber},
    {14, "sender name of notifications", LineKind::Text, 35,
     [](Settings& s, const LineValue& v) { s.notify.notifyFrom = v.text; },
     [](const Settings& s) { return s.notify.notifyFrom.str(); }, LineCheck::kValue},
    {15, "addressee name of notifications", LineKind::Text, 35,
     [](Settings& s, const LineValue& v) { s.notify.notifyTo = v.text; },
     [](const Settings& s) { return s.notify.notifyTo.str(); }, LineCheck::kValue},
    {16, "subject of notifications", LineKind::Text, 70,
     [](Settings& s, const LineValue& v) { s.notify.notifySubject = v.text; },
     [](const Settings& s) { return s.notify.notifySubject.str(); }, LineCheck::kValue},
    {17, "template path", LineKind::Path, 79,
     [](Settings& s, const LineValue& v) { s.notify.notifyTemplate = v.text; },
     [](const Settings& s) { return s.notify.notifyTemplate.str(); }, LineCheck::kTemplate},
    {18, "attribute word of notifications", LineKind::Number, 0,
     [](Settings& s, const LineValue& v) {
       s.notify.notifyAttributes = static_cast<std::uint16_t>(v.number & 0xFFFF);
     },
     [](const Settings& s) { return Decimal(s.notify.notifyAttributes); }, LineCheck::kAttributes},
    {19, "FLAGS text of notifications", LineKind::Text, 80,
     [](Settings& s, const LineValue& v) { s.notify.notifyFlags = v.text; },
     [](const Settings& s) { return s.notify.notifyFlags.str(); }, LineCheck::kValue},
};
// clang-format on

/// A word of decimal digits only, as a number from 1 to 65535 in value; false for any other word.
/// Digits only that make no such number are error 106, as a malformed number is.
bool WordNumber(std::string_view word, std::uint16_t& value) {
  if (word.empty()) return false;
  std::uint32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 0xFFFF) QLN_FATAL(106, kSrcConfig);
  }
  if (v == 0) QLN_FATAL(106, kSrcConfig);
  value = static_cast<std::uint16_t>(v);
  return true;
}

/// "Outbound <dir> [zone]": the zone is the last word (blanks after it allowed) when it is all
/// digits and a blank stands before it; else the whole value is the directory, blanks and all.
void StoreOutbound(Settings& s, const LineValue& v) {
  if (v.text.empty()) {
    s.scan.outbounds.clear();
    return;
  }
  std::string_view value = v.text.view();
  OutboundSetting o;
  o.dir = v.text;
  std::size_t last = value.find_last_not_of(" \t");
  std::size_t blank = value.find_last_of(" \t", last);
  if (last != std::string_view::npos && blank != std::string_view::npos &&
      WordNumber(value.substr(blank + 1, last - blank), o.zone)) {
    std::size_t end = value.find_last_not_of(" \t", blank);
    o.dir = Text(value.substr(0, end == std::string_view::npos ? 0 : end + 1));
  }
  s.scan.outbounds.push_back(o);
}

/// A node address as a FileBox line gives it: zone:net/node, an optional .point and an optional
/// @domain (passed over), in decimal; anything else is error 106.
NodeAddress BoxAddress(std::string_view text) {
  if (std::size_t at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
  std::uint32_t parts[4] = {0, 0, 0, 0};
  const char ends[4] = {':', '/', '.', '\0'};
  int part = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + static_cast<std::uint32_t>(c - '0');
      if (++digits > 5 || parts[part] > 0xFFFF) QLN_FATAL(106, kSrcConfig);
      continue;
    }
    const bool pointEnds = part == 2 && c == '\0';  // no point: the node itself
    if (digits == 0 || (c != ends[part] && !pointEnds)) QLN_FATAL(106, kSrcConfig);
    if (c == '\0') break;
    ++part;
    digits = 0;
  }
  if (part < 2) QLN_FATAL(106, kSrcConfig);
  return NodeAddress{static_cast<std::uint16_t>(parts[0]), static_cast<std::uint16_t>(parts[1]),
                     static_cast<std::uint16_t>(parts[2]), static_cast<std::uint16_t>(parts[3])};
}

/// "FileBox <address> <dir>": the first word the address, the rest (after blanks) the directory;
/// the keyword alone drops the lines before it.
void StoreFileBox(Settings& s, const LineValue& v) {
  if (v.text.empty()) {
    s.scan.fileBoxes.clear();
    return;
  }
  std::string_view value = v.text.view();
  std::size_t blank = value.find_first_of(" \t");
  std::size_t dir = value.find_first_not_of(" \t", blank);
  if (blank == std::string_view::npos || dir == std::string_view::npos) QLN_FATAL(106, kSrcConfig);
  s.scan.fileBoxes.push_back(
      FileBoxSetting{BoxAddress(value.substr(0, blank)), Text(value.substr(dir))});
}

/// A keyword setting of a line after line 19: the keyword, the rule of its value, and where the
/// value is stored.
struct KeywordRule {
  std::string_view keyword;  ///< matched without regard to case
  std::string_view purpose;  ///< what it is for, as the manual says
  LineRule value;
  void (*store)(Settings&, const LineValue&);
  /// The value a line of this keyword alone stored, as --check shows it.
  std::string (*stored)(const Settings&);
  KeywordCheck check;  ///< what --check says of it
};

// Adding a keyword is adding its row here (and its field in Settings).
constexpr KeywordRule kKeywords[] = {
    {"Outbound",
     "outbound directory",
     {LineKind::Path, 255},
     StoreOutbound,
     [](const Settings& s) {
       return s.scan.outbounds.empty() ? std::string() : s.scan.outbounds.back().dir.str();
     },
     KeywordCheck::kReadDir},
    {"FileBoxes",
     "directory of file boxes",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) {
       if (v.text.empty()) s.scan.fileBoxDirs.clear();
       else s.scan.fileBoxDirs.push_back(v.text);
     },
     [](const Settings& s) {
       return s.scan.fileBoxDirs.empty() ? std::string() : s.scan.fileBoxDirs.back().str();
     },
     KeywordCheck::kReadDir},
    {"FileBox",
     "file box of one address",
     {LineKind::Path, 255},
     StoreFileBox,
     [](const Settings& s) {
       return s.scan.fileBoxes.empty() ? std::string() : s.scan.fileBoxes.back().dir.str();
     },
     KeywordCheck::kReadDir},
    {"NotifyEvery",
     "days between two notifications",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.notify.notifyEvery = v.number; },
     [](const Settings& s) { return Decimal(s.notify.notifyEvery); },
     KeywordCheck::kNumber},
    {"DataDir",
     "directory of the list file and the notification records",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.notify.dataDir = v.text; },
     [](const Settings& s) { return s.notify.dataDir.str(); },
     KeywordCheck::kWriteDir},
    {"Codepage",
     "code page of the screen",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.codePage = v.number == 0 ? 437 : v.number; },
     [](const Settings& s) { return Decimal(s.codePage); },
     KeywordCheck::kNumber},
    {"BusyStale",
     "hours after which a busy flag is stale",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) {
       if (v.number < 0) QLN_FATAL(106, kSrcConfig);
       s.scan.busyStaleHours = v.number;
     },
     [](const Settings& s) { return Decimal(s.scan.busyStaleHours); },
     KeywordCheck::kNumber},
    {"JsonFile",
     "file of the run's JSON document",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.jsonFile = v.text; },
     [](const Settings& s) { return s.jsonFile.str(); },
     KeywordCheck::kFile},
    {"HtmlFile",
     "file of the run's HTML page",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.htmlFile = v.text; },
     [](const Settings& s) { return s.htmlFile.str(); },
     KeywordCheck::kFile},
    {"History",
     "database of the run history",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.historyFile = v.text; },
     [](const Settings& s) { return s.historyFile.str(); },
     KeywordCheck::kHistory},
    {"HistoryDays",
     "days of runs the history keeps",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.historyDays = v.number; },
     [](const Settings& s) { return Decimal(HistoryDaysOf(s)); },
     KeywordCheck::kNumber},
    {"Nodelist",
     "nodelist",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) {
       if (v.text.empty()) s.nodelists.clear();
       else s.nodelists.push_back(v.text);
     },
     [](const Settings& s) {
       return s.nodelists.empty() ? std::string() : s.nodelists.back().str();
     },
     KeywordCheck::kFile},
};

/// The keyword rule of a line, or nullptr; value is where its value begins.
const KeywordRule* KeywordOf(std::string_view line, std::size_t& value) {
  std::size_t start = 0;
  while (start < line.size() && IsSpaceOrTab(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsSpaceOrTab(line[end])) ++end;
  std::string_view keyword = line.substr(start, end - start);
  value = end;
  while (value < line.size() && IsSpaceOrTab(line[value])) ++value;
  for (const KeywordRule& rule : kKeywords)
    if (SameIgnoringCase(keyword, rule.keyword)) return &rule;
  return nullptr;
}

/// A number line or keyword whose text is no number: standard error names the file, the line,
/// what it is for and the text found, for the sysop to mend; the screen and the log keep the
/// runtime error.
void ReportNotANumber(Run& run, std::string_view path, int lineNo, std::string_view purpose,
                      const Text& text) {
  ReportFailure(run.console.failures,
                Text(path) + ", line " + NumberToText(lineNo).view() + " (" + purpose + ")",
                Text("\"") + text + "\" is not a number");
}

/// The edit distance of two words, letters a to z in any case (a letter left out, put in,
/// changed or two swapped each count one); anything above limit counts as limit + 1.
std::size_t WordDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), now(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    now[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = UpperChar(a[i - 1]) == UpperChar(b[j - 1]);
      now[j] = std::min({previous[j] + 1, now[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && UpperChar(a[i - 1]) == UpperChar(b[j - 2]) &&
          UpperChar(a[i - 2]) == UpperChar(b[j - 1]))
        now[j] = std::min(now[j], before[j - 2] + 1);
    }
    before.swap(previous);
    previous.swap(now);
  }
  return std::min(previous[b.size()], limit + 1);
}

/// What a line after line 19 that holds no keyword was meant to be, when a keyword is near: its
/// first word within two letters of a keyword, or a keyword joined to its value by "=". Empty
/// for a line that is a comment, blank, free text, or a keyword line.
std::string KeywordMistake(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsSpaceOrTab(line[start])) ++start;
  if (start == line.size() || line[start] == ';' || line[start] == '#') return {};
  std::size_t end = start;
  while (end < line.size() && !IsSpaceOrTab(line[end])) ++end;
  std::string_view word = line.substr(start, end - start);
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  const std::string found = "\"" + std::string(line) + "\"";
  std::size_t value = end;
  while (value < line.size() && IsSpaceOrTab(line[value])) ++value;
  for (const KeywordRule& rule : kKeywords) {
    const std::string parted =
        " (a blank parts " + std::string(rule.keyword) + " from its value, not \"=\")";
    if (SameIgnoringCase(word, rule.keyword)) {
      // A keyword line whose value begins with "=": the "=" is taken as part of the value.
      if (value < line.size() && line[value] == '=')
        return found + ": the value of " + std::string(rule.keyword) + " is taken as \"" +
               std::string(line.substr(value)) + "\"" + parted;
      return {};
    }
    if (equals != std::string_view::npos && SameIgnoringCase(name, rule.keyword))
      return found + " is no keyword line and is ignored" + parted;
  }
  for (const KeywordRule& rule : kKeywords)
    if (WordDistance(name, rule.keyword, 2) <= 2)
      return found + " is no keyword line and is ignored (" + std::string(rule.keyword) +
             " misspelt?)";
  return {};
}

}  // namespace

std::string PositionalLineMistake(int lineNo, std::string_view line) {
  std::size_t value = 0;
  std::string what;
  if (KeywordOf(line, value) != nullptr) {
    what = "a keyword line";
  } else {
    const std::size_t start = line.find_first_not_of(" \t");
    if (lineNo != 19 || start == std::string_view::npos ||
        (line[start] != ';' && line[start] != '#'))
      return {};
    what = "a comment";
  }
  return "\"" + std::string(line) + "\" is " + what + ", read as the " +
         std::string(LinePurpose(lineNo)) + ": a line is missing above it";
}

std::span<const ConfigLine> ConfigLines() { return kConfigLines; }

std::string_view LinePurpose(int lineNo) {
  return lineNo >= 1 && lineNo <= 19 ? kConfigLines[lineNo - 1].purpose : std::string_view();
}

bool KeywordOfLine(std::string_view line, KeywordLine& out) {
  std::size_t at = 0;
  const KeywordRule* rule = KeywordOf(line, at);
  if (rule == nullptr) return false;
  out = KeywordLine{rule->keyword, rule->purpose, line.substr(at), rule->check, {}};
  Settings one;
  rule->store(one, ValueOf(Text(line.substr(at)), rule->value));
  out.stored = rule->stored(one);
  return true;
}

std::string KeywordNames() {
  std::string names;
  for (const KeywordRule& rule : kKeywords)
    names += (names.empty() ? "" : ", ") + std::string(rule.keyword);
  return names;
}

void ReadConfiguration(Run& run, std::string_view path, ConfigReading* reading) {
  ConfigReading own;
  ConfigReading& read = reading != nullptr ? *reading : own;
  read = ConfigReading{};
  TextReader r;
  if (int rc = OpenText(run.console.machine.fs, path, r); rc != kOk)
    QLN_FATAL_IN(rc, kSrcConfig, path);
  int lineNo = 1;
  Text line;
  std::string_view purpose;
  try {
    for (; lineNo <= 19; ++lineNo) {
      const ConfigLine& row = kConfigLines[lineNo - 1];
      const LineRule rule{row.kind, row.width};
      purpose = {};
      if (!TextAtEnd(r)) read.lineCount = lineNo;
      line = ReadLine(r, rule);
      read.lines.push_back(line);
      purpose = rule.kind == LineKind::Number ? row.purpose : std::string_view();
      row.store(run.settings, ValueOf(line, rule));
    }
    read.byteOrderMark = r.byteOrderMark;
    if (read.lineCount == 19)
      if (std::string text = PositionalLineMistake(19, read.lines[18].view()); !text.empty())
        read.mistakes.push_back(ConfigMistake{19, text});
    // Every line after the positional ones may hold a keyword setting; any other line is ignored.
    for (purpose = {}; TextReadLine(r, line); ++lineNo) {
      read.lines.push_back(line);
      read.lineCount = lineNo;
      if (std::string text = KeywordMistake(line.view()); !text.empty())
        read.mistakes.push_back(ConfigMistake{lineNo, text});
      std::size_t value = 0;
      const KeywordRule* rule = KeywordOf(line, value);
      purpose = rule != nullptr && rule->value.kind == LineKind::Number ? rule->purpose
                                                                        : std::string_view();
      if (rule != nullptr) {
        line = Text(line.view().substr(value));
        rule->store(run.settings, ValueOf(line, rule->value));
      }
    }
  } catch (FatalError& f) {
    // A malformed value, or a failed read: the file and the line it concerns.
    if (f.number == 106 && !purpose.empty()) ReportNotANumber(run, path, lineNo, purpose, line);
    f.subject = Text(path) + ", line " + NumberToText(lineNo).view();
    throw;
  }
  if (r.error != 0) QLN_FATAL_IN(r.error, kSrcConfig, path);
  if (int rc = CloseText(r); rc != kOk) QLN_FATAL_IN(rc, kSrcConfig, path);
}

void ReportConfigMistakes(Run& run, std::string_view path, const ConfigReading& reading) {
  for (const ConfigMistake& m : reading.mistakes)
    ReportFailure(run.console.failures, Text(path) + ", line " + NumberToText(m.line).view(),
                  m.text);
}

}  // namespace qln
