// The configuration file: 19 positional lines, each read by its kind into Settings, then keyword
// lines.
#include "startup/config.h"

#include <cstdint>
#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/textfile.h"
#include "report/run_state.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// Path is text that names a file or directory: a NUL in it would cut the name the host opens,
/// so it is error 106, as a malformed number is.
enum class LineKind : std::uint8_t { Text, Path, Flag, Character, Number };

/// One configuration line: its kind, and for text lines the field's width.
struct LineRule {
  LineKind kind;
  std::size_t width;
};

constexpr LineRule kLines[19] = {
    {LineKind::Path, 255},    {LineKind::Path, 255}, {LineKind::Text, 255},
    {LineKind::Character, 1}, {LineKind::Text, 255}, {LineKind::Text, 255},
    {LineKind::Character, 1}, {LineKind::Text, 35},  {LineKind::Flag, 1},
    {LineKind::Flag, 1},      {LineKind::Number, 0}, {LineKind::Number, 0},
    {LineKind::Number, 0},    {LineKind::Text, 35},  {LineKind::Text, 35},
    {LineKind::Text, 70},     {LineKind::Path, 79},  {LineKind::Number, 0},
    {LineKind::Text, 80},
};

// What each line is for, as the manual's table says.
constexpr std::string_view kPurposes[19] = {
    "netmail directory",
    "report base name",
    "report title",
    "keep the run log",
    "closing line of the report files",
    "own address",
    "thousands separator",
    "sender whose file attaches are counted",
    "\"Report created\" line",
    "show unlisted destinations",
    "first notification message number",
    "notify at this many waiting bytes",
    "notify after this many days",
    "sender name of notifications",
    "addressee name of notifications",
    "subject of notifications",
    "template path",
    "attribute word of notifications",
    "FLAGS text of notifications",
};

/// The value of one line as read, before it is stored in its field.
struct LineValue {
  Text text;
  bool flag = false;
  std::int32_t number = 0;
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

void Store(Settings& s, int lineNo, const LineValue& v) {
  // clang-format off
  switch (lineNo) {
    case 1: s.scan.netmailDir = v.text; break;
    case 2: s.reportBaseName = v.text; break;
    case 3: s.reportTitle = v.text; break;
    case 4: s.keepLog = v.text.empty() ? 0 : v.text.At(1); break;
    case 5: s.closingText = v.text; break;
    case 6: s.ownAddress = v.text; break;
    case 7: s.notify.thousandsSeparator = v.text; break;
    case 8: s.scan.attachSender = UpperCase(v.text); break;
    case 9: s.showReportDate = v.flag; break;
    case 10: s.showUnlisted = v.flag; break;
    case 11: s.notify.notifyFirstNumber = v.number; break;
    case 12: s.notify.notifyMinBytes = v.number; break;
    case 13: s.notify.notifyMinDays = v.number; break;
    case 14: s.notify.notifyFrom = v.text; break;
    case 15: s.notify.notifyTo = v.text; break;
    case 16: s.notify.notifySubject = v.text; break;
    case 17: s.notify.notifyTemplate = v.text; break;
    case 18: s.notify.notifyAttributes = static_cast<std::uint16_t>(v.number & 0xFFFF); break;
    case 19: s.notify.notifyFlags = v.text; break;
    default: break;
  }
  // clang-format on
}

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
};

// Adding a keyword is adding its row here (and its field in Settings).
constexpr KeywordRule kKeywords[] = {
    {"Outbound", "outbound directory", {LineKind::Path, 255}, StoreOutbound},
    {"FileBoxes",
     "directory of file boxes",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) {
       if (v.text.empty()) s.scan.fileBoxDirs.clear();
       else s.scan.fileBoxDirs.push_back(v.text);
     }},
    {"FileBox", "file box of one address", {LineKind::Path, 255}, StoreFileBox},
    {"NotifyEvery",
     "days between two notifications",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.notify.notifyEvery = v.number; }},
    {"DataDir",
     "directory of the list file and the notification records",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.notify.dataDir = v.text; }},
    {"Codepage",
     "code page of the screen",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.codePage = v.number == 0 ? 437 : v.number; }},
    {"BusyStale",
     "hours after which a busy flag is stale",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) {
       if (v.number < 0) QLN_FATAL(106, kSrcConfig);
       s.scan.busyStaleHours = v.number;
     }},
    {"JsonFile",
     "file of the run's JSON document",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.jsonFile = v.text; }},
    {"HtmlFile",
     "file of the run's HTML page",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.htmlFile = v.text; }},
    {"History",
     "database of the run history",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) { s.historyFile = v.text; }},
    {"HistoryDays",
     "days of runs the history keeps",
     {LineKind::Number, 0},
     [](Settings& s, const LineValue& v) { s.historyDays = v.number; }},
    {"Nodelist",
     "nodelist",
     {LineKind::Path, 255},
     [](Settings& s, const LineValue& v) {
       if (v.text.empty()) s.nodelists.clear();
       else s.nodelists.push_back(v.text);
     }},
};

/// A blank between a keyword and its value: a space, or a tab as editors write them.
constexpr bool IsKeywordBlank(char c) { return c == ' ' || c == '\t'; }

/// The keyword rule of a line, or nullptr; value is where its value begins.
const KeywordRule* KeywordOf(std::string_view line, std::size_t& value) {
  std::size_t start = 0;
  while (start < line.size() && IsKeywordBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsKeywordBlank(line[end])) ++end;
  std::string_view keyword = line.substr(start, end - start);
  value = end;
  while (value < line.size() && IsKeywordBlank(line[value])) ++value;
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

}  // namespace

std::string_view LinePurpose(int lineNo) {
  return lineNo >= 1 && lineNo <= 19 ? kPurposes[lineNo - 1] : std::string_view();
}

std::string_view KeywordPurpose(std::string_view line, std::string_view* keyword,
                                std::string_view* value) {
  std::size_t at = 0;
  const KeywordRule* rule = KeywordOf(line, at);
  if (rule == nullptr) return {};
  if (keyword != nullptr) *keyword = rule->keyword;
  if (value != nullptr) *value = line.substr(at);
  return rule->purpose;
}

void ApplyKeywordLine(Settings& settings, std::string_view line) {
  std::size_t value = 0;
  if (const KeywordRule* rule = KeywordOf(line, value))
    rule->store(settings, ValueOf(Text(line.substr(value)), rule->value));
}

void ReadConfiguration(Run& run, std::string_view path, std::vector<Text>* lines) {
  TextReader r;
  if (int rc = OpenText(run.console.machine.fs, path, r); rc != kOk)
    QLN_FATAL_IN(rc, kSrcConfig, path);
  int lineNo = 1;
  Text line;
  std::string_view purpose;
  try {
    for (; lineNo <= 19; ++lineNo) {
      const LineRule& rule = kLines[lineNo - 1];
      purpose = {};
      line = ReadLine(r, rule);
      if (lines != nullptr) lines->push_back(line);
      purpose = rule.kind == LineKind::Number ? kPurposes[lineNo - 1] : std::string_view();
      Store(run.settings, lineNo, ValueOf(line, rule));
    }
    // Every line after the positional ones may hold a keyword setting; any other line is ignored.
    for (purpose = {}; TextReadLine(r, line); ++lineNo) {
      if (lines != nullptr) lines->push_back(line);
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

}  // namespace qln
