// qln --check: every configuration line shown as the run reads it, every path as the host has
// it, the name list, colour file, template and ERROR.DAT read, then the warnings. It only reads:
// no report file, log, list, record, notification or lock is written or created.
#include "startup/check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "console/colours.h"
#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/dosaccess.h"
#include "dosfs/doserror.h"
#include "dosfs/doslist.h"
#include "dosfs/doslock.h"
#include "dosfs/dospath.h"
#include "dosfs/dossearch.h"
#include "dosfs/dossplit.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "history/history_db.h"
#include "msgbase/address.h"
#include "msgbase/header.h"
#include "msgbase/nodelist.h"
#include "msgbase/reader.h"
#include "msgbase/writer.h"
#include "notify/data_files.h"
#include "notify/name_list.h"
#include "notify/notify_record.h"
#include "notify/run_lock.h"
#include "pc/codepage.h"
#include "report/nodelists.h"
#include "report/run_history.h"
#include "report/run_state.h"
#include "scan/scan.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "util/caret.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The status of a check without a warning; with one it is kFinishedWithErrorsStatus, as for a
/// run that finished with errors.
constexpr int kStatusClean = 0;

/// What a check gathers: the lines for standard output and the warnings after them.
struct CheckOut {
  std::string text;
  // Kept apart from text because each section finds its warnings while it still writes its lines;
  // CheckConfiguration appends them at the end, and whether there are any decides its status.
  std::vector<std::string> warnings;
  // Ends the line itself, so callers pass text without a line break.
  void Line(std::string_view s) {
    text += s;
    text += '\n';
  }
  void Warn(std::string_view s) { warnings.emplace_back(s); }
};

/// A text as the check shows it: in quotes, control characters as ^A and so on.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (IsControlCharacter(c)) {
      out += CaretForm(c).view();
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A number as a std::string, so that it can be joined with + to the other pieces of a line; the
// characters are copied before the temporary text they come from is gone.
std::string Number(std::int64_t n) { return std::string(NumberToText(n).view()); }

/// A purpose as it stands inside a sentence: its first letter small.
std::string Lower(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z')
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

/// What the host allows on a path, in words: "a directory, can be read and written".
std::string Allowed(const PathAccess& a, bool wantRead, bool wantWrite) {
  // The error tells the two kinds of absence apart: kPathNotFound means that the directory leading
  // to the path is missing too, so creating the last part alone would not be enough.
  if (!a.exists) return a.error == kPathNotFound ? "not there (nor its directory)" : "not there";
  std::string s = a.directory ? "a directory" : "a file";
  if (wantRead) s += a.readable ? ", can be read" : ", cannot be read";
  if (wantWrite)
    s += a.writable ? (wantRead ? " and written" : ", can be written") : ", cannot be written";
  return s;
}

/// The line that shows where a path is on the host and what may be done there.
void ShowHost(CheckOut& out, const PathAccess& a, bool wantRead, bool wantWrite) {
  out.Line("           host " + a.host + ": " + Allowed(a, wantRead, wantWrite));
}

std::string LineLabel(int lineNo, std::string_view purpose) {
  std::string n = Number(lineNo);
  // The size is tested before subtracting because it is unsigned: for a number of three digits 2 -
  // 3 would wrap round to an enormous count of blanks.
  return "  line " + std::string(n.size() < 2 ? 2 - n.size() : 0, ' ') + n + "  " +
         std::string(purpose) + ": ";
}

/// The directory part of a path (up to its last separator or drive), for report files.
std::string DirectoryOf(std::string_view path) {
  const std::string_view dir = SplitDosPath(path).dir;
  if (dir.empty()) {
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    return ".";
  }
  if (dir.size() == 1) return "/";
  if (dir.size() == 3 && path[1] == ':') return std::string(dir);
  return std::string(dir.substr(0, dir.size() - 1));
}

/// An address of the configuration or the name list: its four parts, and a warning where the
/// reader supplied the point or left a domain out.
std::string ShowAddress(CheckOut& out, std::string_view where, std::string_view text,
                        NodeAddress* read = nullptr) {
  AddressReading how;
  NodeAddress a = ParseWrittenAddress(text, &how);
  if (read != nullptr) *read = a;
  std::string shown(FormatNodeAddress(a).view());
  // The two remarks are independent, so one address can give both warnings; where names the
  // configuration or name list line it stands in.
  if (how.impliedPoint)
    out.Warn(std::string(where) + ": " + Quoted(text) + " was read as " + shown +
             " (point .0 implied)");
  if (how.domainDropped)
    out.Warn(std::string(where) + ": " + Quoted(text) + " was read as " + shown +
             " (its @domain left out)");
  return shown;
}

/// A path that is not there but is without the blanks at its end: said, since the blanks cannot
/// be seen in the configuration.
void WarnOfTrailingBlanks(Run& run, CheckOut& out, std::string_view where, std::string_view path,
                          const PathAccess& a) {
  if (a.exists || path.empty() || path.back() != ' ') return;
  const std::string_view trimmed = path.substr(0, path.find_last_not_of(' ') + 1);
  if (trimmed.empty() || !DosAccess(run.console.machine.fs, trimmed).exists) return;
  out.Warn(std::string(where) + ": " + Quoted(path) + " is not there, but " + Quoted(trimmed) +
           " is: the line ends in a blank");
}

/// The mistake the run says of a line, when it has one.
const ConfigMistake* MistakeAt(const ConfigReading& reading, int lineNo) {
  for (const ConfigMistake& m : reading.mistakes)
    if (m.line == lineNo) return &m;
  return nullptr;
}

/// Whether a line is blank or a comment.
bool BlankOrComment(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  return start == std::string_view::npos || line[start] == ';' || line[start] == '#';
}

/// What the file holds as a whole: a byte order mark, fewer lines than the 19.
void ShowFile(CheckOut& out, const ConfigReading& reading) {
  if (reading.byteOrderMark)
    out.Line("           a UTF-8 byte order mark before line 1 is passed over");
  if (reading.lineCount == 0)
    out.Warn("the configuration is empty: every line reads as empty text, no or 0");
  else if (reading.lineCount < 18)
    out.Warn("the configuration ends after line " + Number(reading.lineCount) + ": line " +
             Number(reading.lineCount + 1) + " (" +
             std::string(LinePurpose(reading.lineCount + 1)) +
             ") and the lines after it read as empty text, no or 0");
}

/// The template as the run reads it: whether it can be, a byte order mark, and UTF-8.
void ShowTemplate(Run& run, CheckOut& out, std::string_view path, const PathAccess& a) {
  DosFs& fs = run.console.machine.fs;
  TextReader r;
  int rc = OpenText(fs, path, r);
  bool mark = false;
  if (rc == kOk) {
    Text line;
    while (TextReadLine(r, line)) {
    }
    mark = r.byteOrderMark;
    rc = r.error;
    if (int closed = CloseText(r); rc == kOk) rc = closed;
  }
  if (mark) out.Line("           a UTF-8 byte order mark before its first line is passed over");
  if (rc == kOk && TemplateIsUtf8(fs, path)) {
    FontGlyphs page;
    LoadCodePage(page, run.settings.codePage);  // one the host does not know leaves 437
    out.Line("           template: UTF-8, converted to CP" + Number(page.codePage));
  }
  if (rc != kOk && run.settings.notify.notifyFirstNumber != 0)
    out.Warn("line 17: the template " + a.host + " cannot be read (" +
             std::string(ErrorTextFor(run.console, rc).view()) +
             "): notifications would go out without a body");
}

/// The 19 lines, each by its row: the value as the run stored it, in quotes where it is text,
/// and for a path where it is on the host.
void ShowLines(Run& run, CheckOut& out, const ConfigReading& reading) {
  DosFs& fs = run.console.machine.fs;
  const Settings& s = run.settings;
  const bool notify = s.notify.notifyFirstNumber != 0;
  for (const ConfigLine& row : ConfigLines()) {
    const int n = row.number;
    const std::string where = "line " + Number(n);
    const std::string label = LineLabel(n, row.purpose);
    const std::string value = row.stored(s);
    switch (row.check) {
      case LineCheck::kNetmailDir: {
        out.Line(label + Quoted(value));
        // The directory as the scan takes it: an empty line is the root directory.
        Text dir(value);
        PrepareNetmailDir(dir);
        PathAccess a = DosAccess(fs, dir.view());
        ShowHost(out, a, true, true);
        WarnOfTrailingBlanks(run, out, where, value, a);
        if (!a.exists || !a.directory || !a.readable)
          out.Warn(where + ": the netmail directory " + a.host + " is " +
                   (a.exists ? std::string("not readable") : std::string("not there")));
        else if (notify && !a.writable)
          out.Warn(where + ": the run cannot write the netmail directory " + a.host +
                   ": no notification can be written there");
        break;
      }
      case LineCheck::kReportBase: {
        if (value.empty()) {
          out.Line(label + "(empty: an interactive run, no report files)");
          break;
        }
        out.Line(label + Quoted(value) + " (.ASC, .ANS, .REP)");
        PathAccess a = DosAccess(fs, DirectoryOf(value));
        // The report file by the name the run gives it: an existing one in any case, else new.
        const std::string asc = value + ".ASC";
        std::string host = HostPath(fs, asc);
        host = host.substr(0, host.find_last_of('/') + 1) + DosRealName(fs, asc);
        const bool lower = !host.empty() && host.back() == 'c';
        out.Line("           host " + host + (lower ? ", .ans, .rep: " : ", .ANS, .REP: ") +
                 Allowed(a, false, true));
        WarnOfTrailingBlanks(run, out, where, DirectoryOf(value), a);
        if (!a.exists || !a.directory)
          out.Warn(where + ": the report directory " + a.host +
                   " is not there: no report files and no log are written");
        else if (!a.writable)
          out.Warn(where + ": the run cannot write the report directory " + a.host);
        break;
      }
      case LineCheck::kYesNo:
      case LineCheck::kNumber:
        out.Line(label + value);
        break;
      case LineCheck::kAddress:
        out.Line(label + ShowAddress(out, where, value));
        break;
      case LineCheck::kSeparator:
        out.Line(label +
                 (value.empty() ? std::string("(none: digits are not grouped)") : Quoted(value)));
        break;
      case LineCheck::kSender:
        out.Line(label + Quoted(value) + (value == "ALL" ? " (everyone)" : ""));
        break;
      case LineCheck::kFirstNumber:
        out.Line(label + value + (notify ? "" : " (notifications are off)"));
        if (s.notify.notifyFirstNumber == 1)
          out.Warn(where + ": the first message number is 1: a tosser keeps its high-water mark "
                           "in 1.MSG and never exports a message there; 2 or more");
        break;
      case LineCheck::kTemplate: {
        if (value.empty()) {
          out.Line(label + "(empty: notifications without a body)");
          break;
        }
        out.Line(label + Quoted(value));
        PathAccess a = DosAccess(fs, value);
        ShowHost(out, a, true, false);
        WarnOfTrailingBlanks(run, out, where, value, a);
        ShowTemplate(run, out, value, a);
        break;
      }
      case LineCheck::kAttributes: {
        std::string names(AttributeText(s.notify.notifyAttributes).view());
        while (!names.empty() && names.back() == ' ') names.pop_back();
        out.Line(label + value + (names.empty() ? "" : " (" + names + ")"));
        break;
      }
      case LineCheck::kValue:
        out.Line(label + Quoted(value));
        break;
    }
    // A keyword in the positional lines: a line above it is missing, and every line after it
    // is read one place too early. Line 19's is the run's to say, as are the others it has.
    if (const ConfigMistake* m = MistakeAt(reading, n); m != nullptr)
      out.Warn(where + ": " + m->text);
    else if (std::string text = PositionalLineMistake(n, reading.lines[n - 1].view());
             !text.empty())
      out.Warn(where + ": " + text);
  }
}

/// The history's database as a run would find it, read only: one that a run could not read or
/// write (damaged, a link, of a later layout, in a directory that is not there) is a warning.
void CheckHistory(Run& run, CheckOut& out, int n, std::string_view v) {
  Settings one;
  one.historyFile = Text(v);
  std::swap(one.historyFile, run.settings.historyFile);
  const std::string path = HistoryHostPath(run);
  std::swap(one.historyFile, run.settings.historyFile);
  HistoryDb db;
  HistoryError e = OpenHistoryForReading(path, db);
  if (!e.failed()) HistorySchemaOf(db, e);
  if (e.fault == HistoryFault::kMissing) {
    const std::size_t slash = path.rfind('/');
    const PathAccess dir = DosAccess(run.console.machine.fs,
                                     slash == std::string::npos ? "." : path.substr(0, slash + 1));
    if (!dir.exists || !dir.directory || !dir.writable)
      out.Warn("line " + Number(n) + ": the history " + path + " cannot be made: its directory " +
               (dir.exists ? "may not be written" : "is not there"));
    return;
  }
  if (e.failed()) out.Warn("line " + Number(n) + ": the history " + path + ": " + e.text);
}

/// The lines after line 19: keyword settings, comments, and words that are neither.
void ShowKeywordLines(Run& run, CheckOut& out, const ConfigReading& reading) {
  DosFs& fs = run.console.machine.fs;
  bool heading = false;
  for (std::size_t i = 19; i < reading.lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::string where = "line " + Number(n);
    std::string_view line = reading.lines[i].view();
    if (BlankOrComment(line)) continue;
    const ConfigMistake* mistake = MistakeAt(reading, n);
    if (mistake != nullptr) out.Warn(where + ": " + mistake->text);
    KeywordLine k;
    if (!KeywordOfLine(line, k)) {
      if (mistake == nullptr)
        out.Warn(where + ": " + Quoted(line) + " is no keyword line and is ignored (keywords: " +
                 KeywordNames() + "; a comment begins with ;)");
      continue;
    }
    if (!heading) out.Line("Keyword lines:");
    heading = true;
    const std::string label =
        LineLabel(n, std::string(k.keyword) + " (" + std::string(k.purpose) + ")");
    if (!k.value.empty() && (k.value.front() == '"' || k.value.front() == '\''))
      out.Warn(where + ": the value " + std::string(k.value) +
               " is taken as written, quotes included");
    switch (k.check) {
      case KeywordCheck::kReadDir:
      case KeywordCheck::kWriteDir: {
        if (k.value.empty()) {
          out.Line(label + "(empty)");
          break;
        }
        out.Line(label + Quoted(k.value));
        // The directory as the run takes it from the line (an Outbound's zone, a FileBox's
        // address, are not part of it).
        PathAccess a = DosAccess(fs, k.stored);
        const bool write = k.check == KeywordCheck::kWriteDir;
        ShowHost(out, a, true, write);
        WarnOfTrailingBlanks(run, out, where, k.stored, a);
        if (!write && (!a.exists || !a.directory || !a.readable))
          out.Warn(where + ": the " + Lower(k.purpose) + " " + a.host + " is " +
                   (a.exists ? "not readable" : "not there") +
                   ": nothing waiting there is counted");
        break;
      }
      case KeywordCheck::kFile:
      case KeywordCheck::kHistory:
        out.Line(label + (k.value.empty() ? std::string("(empty)") : Quoted(k.value)));
        if (!k.value.empty()) out.Line("           host " + HostPath(fs, k.value));
        if (k.check == KeywordCheck::kHistory && !k.value.empty())
          CheckHistory(run, out, n, k.value);
        break;
      case KeywordCheck::kNumber:
        out.Line(label + k.stored);
        break;
    }
  }
}

/// The data directory: the list of unlisted destinations and the notification records.
void ShowDataFiles(Run& run, CheckOut& out) {
  DosFs& fs = run.console.machine.fs;
  const Settings& s = run.settings;
  const bool records = s.notify.notifyEvery > 0 && s.notify.notifyFirstNumber != 0;
  const Text dir = DataDirectory(s.notify);
  PathAccess a = DosAccess(fs, dir.view());
  out.Line("Data directory " + std::string(dir.view()) + " (list file " +
           std::string(kListFileName) + ", notification records " + std::string(kNotifyRecordName) +
           ")");
  ShowHost(out, a, true, true);
  const bool usable = a.exists && a.directory && a.writable;
  // A DataDir that is set but not there is made, as the user the runs are made as.
  const std::string advice =
      !s.notify.dataDir.empty() && !a.exists
          ? " (DataDir is set: create it, as the user of the runs: install -d -o " +
                DosRunUserName() + " -g " + DosRunGroupName() + " " + a.host + ")"
          : std::string(" (set DataDir, or create it)");
  if (s.showUnlisted && !usable)
    out.Warn("the list of unlisted destinations cannot be written in " + a.host +
             (a.exists ? ": no write permission" : ": no such directory") + advice);
  if (records && !usable)
    out.Warn("the notification records cannot be kept in " + a.host +
             (a.exists ? ": no write permission" : ": no such directory") + advice);
}

/// The nodelists, read as a run reads them, into run.nodelist for the name list's check.
void ShowNodelists(Run& run, CheckOut& out) {
  DosFs& fs = run.console.machine.fs;
  const std::uint16_t zone = ParseWrittenAddress(run.settings.ownAddress).zone;
  for (const Text& path : run.settings.nodelists) {
    std::string read;
    const std::size_t before = run.nodelist.entries.size();
    if (int rc = LoadNodelist(fs, path, zone, run.nodelist, read); rc != kOk) {
      out.Line("Nodelist " + std::string(path.view()) + ": " +
               std::string(ErrorTextFor(run.console, rc).view()));
      out.Warn("the nodelist " + std::string(path.view()) +
               " cannot be read: the run goes on without it, with status 3");
      continue;
    }
    out.Line("Nodelist " + read + " (host " + HostPath(fs, read) +
             "): " + Number(static_cast<int>(run.nodelist.entries.size() - before)) + " nodes");
  }
}

/// A node (point 0) marked /WRITEMSG that a nodelist covering its zone lists as down or not at
/// all: its notifications wait for a system that is not there. Hold and Pvt nodes are the
/// call-in downlinks notifications are for.
void CheckMarkedNode(Run& run, CheckOut& out, const NameEntry& entry) {
  const NodeAddress& a = entry.address;
  if (a.point != 0 || !NodelistCoversZone(run.nodelist, a.zone)) return;
  std::string name = entry.wholeName.str();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const std::string who = FormatNodeAddress(a).str() + " (" + name + ")";
  const NodelistEntry* e = FindNodelistEntry(run.nodelist, a);
  if (e == nullptr)
    out.Warn(who + " is marked /WRITEMSG, but the nodelist of zone " + Number(a.zone) +
             " does not list it: its notifications may wait for a system that is gone");
  else if (e->kind == NodelistKind::kDown)
    out.Warn(who + " is marked /WRITEMSG, but the nodelist lists it as Down: its "
                   "notifications wait until it works again");
}

/// The name list, read by the run's own reader: where it is, its entries, and those that were
/// not understood.
void ShowNameList(Run& run, CheckOut& out) {
  DosFs& fs = run.console.machine.fs;
  const Settings& s = run.settings;
  if (OwnFileSearch(fs, "NAMES.QLN", SearchList(run), s.configPath).empty()) {
    out.Line("Name list NAMES.QLN: not found");
    out.Warn("NAMES.QLN is not found along " + std::string(s.searchVariable.view()) +
             " nor beside the configuration: every destination is unlisted, none is notified");
    return;
  }
  NameList names;
  try {
    ReadNameList(run.console, s.searchVariable, s.configPath, names);
  } catch (const ProgramEnd&) {
    out.Line("Name list " + names.path + ": cannot be opened");
    out.Warn("the name list " + names.path + " cannot be read: the run ends there");
    return;
  } catch (const FatalError& f) {
    out.Line("Name list " + names.path + ": runtime error " + Number(f.number));
    out.Warn("the name list " + names.path + " cannot be read to its end");
    return;
  }
  std::vector<std::string> notUnderstood;
  for (const NameEntry& e : names.entry) {
    const std::string where = "name list line " + Number(e.line);
    if (std::string mistake = NameEntryMistake(e); !mistake.empty())
      out.Warn(where + ": " + mistake);
    if (!IsAddressText(e.addressText.view())) {
      notUnderstood.push_back("  line " + Number(e.line) + ": " + Quoted(e.addressText.view()));
      continue;
    }
    ShowAddress(out, where, e.addressText.view());
    if (e.writeMsg) CheckMarkedNode(run, out, e);
    if (!e.hasAka) continue;
    std::string_view aka = e.akaText.view();
    aka = aka.substr(0, aka.find_first_of(" \t"));
    if (!IsAddressText(aka))
      notUnderstood.push_back("  line " + Number(e.line) +
                              " (after /AKA): " + Quoted(e.akaText.view()));
    else ShowAddress(out, where + " /AKA", aka);
  }
  out.Line("Name list " + names.path + " (host " + HostPath(fs, names.path) +
           "): " + Number(static_cast<std::int64_t>(names.entry.size())) +
           (names.entry.size() == 1 ? " entry" : " entries"));
  if (names.byteOrderMark)
    out.Line("           a UTF-8 byte order mark before its first line is passed over");
  if (!notUnderstood.empty()) {
    out.Line("Name list entries not understood (never matched):");
    for (const std::string& line : notUnderstood) out.Line(line);
    out.Warn(Number(static_cast<std::int64_t>(notUnderstood.size())) +
             " name list entries not understood");
  }
}

/// The colour file, read as the run reads it.
void ShowColours(Run& run, CheckOut& out) {
  DosFs& fs = run.console.machine.fs;
  std::string path = OwnFileSearch(fs, "COLORS.QLN", SearchList(run), run.settings.configPath);
  if (path.empty()) {
    out.Line("Colour file COLORS.QLN: not found, the default colours");
    return;
  }
  try {
    LoadColourScheme(run.console, run.settings.searchVariable, run.settings.configPath);
    out.Line("Colour file " + path + " (host " + HostPath(fs, path) +
             "): " + Number(run.console.colours.zoneCount) + " zones");
    if (run.console.colours.byteOrderMark)
      out.Line("           a UTF-8 byte order mark before its first line is passed over");
  } catch (const FatalError& f) {
    out.Line("Colour file " + path + ": runtime error " + Number(f.number));
    out.Warn("the colour file " + path + " cannot be read (runtime error " + Number(f.number) +
             "): the run ends there");
  } catch (const ProgramEnd&) {
    out.Line("Colour file " + path + ": cannot be opened");
    out.Warn("the colour file " + path + " cannot be opened: the run ends there");
  }
  if (!LoadCodePage(run.console.machine.screen.font, run.settings.codePage))
    out.Warn("code page " + Number(run.settings.codePage) + " is not known on this system");
}

/// The senders of the file attaches in the netmail directory, when line 8 names one sender:
/// none of them being one whose attaches count (by the scan's own rule) is why a report says
/// "Total 0 0". The messages are read, not scanned: nothing is shown or tallied.
void CheckAttachSender(Run& run, CheckOut& out) {
  const Text& sender = run.settings.scan.attachSender;
  if (sender == std::string_view("ALL")) return;
  DosFs& fs = run.console.machine.fs;
  DosDirectory dir;
  std::vector<std::string> names;
  if (DosListDirectory(fs, run.settings.scan.netmailDir, "*.MSG", dir, names) != kOk) return;
  auto reader = std::make_unique<MessageReader>();
  DecodedMessage decoded;
  std::vector<std::string> senders;
  bool matched = false;
  for (const std::string& name : names) {
    FetchResult got = FetchStoredMessage(dir, name, reader->buffer);
    if (got.openError != kOk || got.readError != kOk) continue;
    DecodeStoredMessage(*reader, decoded);
    const MessageSummary& m = reader->summary;
    if ((m.route.attributes & attr::File) == 0) continue;
    if (AttachesCount(sender, m.route.attributes, m.fromName)) {
      matched = true;
      break;
    }
    std::string from(m.fromName.view());
    if (std::find(senders.begin(), senders.end(), from) == senders.end()) senders.push_back(from);
  }
  DosCloseDirectory(dir);
  if (matched || senders.empty()) return;
  std::string found;
  for (const std::string& s : senders) found += (found.empty() ? "" : ", ") + Quoted(s);
  out.Warn("line 8: none of the file attaches in " +
           std::string(run.settings.scan.netmailDir.view()) + " comes from " +
           Quoted(sender.view()) + "; their senders: " + found);
}

void CheckNotificationAttributes(Run& run, CheckOut& out) {
  const Settings& s = run.settings;
  if (s.notify.notifyFirstNumber == 0 || s.scan.outbounds.empty()) return;
  if ((s.notify.notifyAttributes & attr::Local) == 0)
    out.Warn("line 18: the notification attributes lack Local ($0100) beside an outbound: a "
             "tosser exports only Local messages");
}

/// A lock the runs would not trust (dosfs/doslock.h), or the run's own in a directory anyone may
/// write: warned of as the run would say it, with the command that fixes it.
void CheckLock(Run& run, CheckOut& out, const Text& dir, std::string_view name,
               std::string_view what) {
  DosLock lock;
  DosLookAtLock(run.console.machine.fs, dir.view(), name, lock);
  if (lock.doubt != LockDoubt::kNone) {
    out.Warn(std::string(what) + " " + lock.hostPath + " is not trusted (" +
             std::string(DosLockDoubtText(lock.doubt)) + "): a run would write no notification; " +
             DosLockFix(lock));
  } else if (lock.openDirectory) {
    out.Warn(std::string(what) + " " + lock.hostPath + " is in a directory anyone may write: " +
             "anyone could put a lock of theirs there first; " + DosLockFix(lock));
  }
}

/// The locks a run that notifies takes: the run lock, and under NotifyEvery the records' lock.
void CheckLocks(Run& run, CheckOut& out) {
  const Settings& s = run.settings;
  if (s.notify.notifyFirstNumber == 0) return;
  CheckLock(run, out, s.scan.netmailDir, kLockFileName, "the run lock");
  if (s.notify.notifyEvery <= 0) return;
  const Text path = DataFilePath(s.notify, kNotifyRecordName);  // the parts point into it
  const DosPathParts records = SplitDosPath(path.view());
  CheckLock(run, out, Text(records.dir), kNotifyRecordLock, "the lock of the notification records");
}

/// The notification records and their journal as the run reads them: a regular file reached
/// without a link, of at most 16 MiB, that may be read; anything else holds every notification
/// back.
void CheckRecordsFiles(Run& run, CheckOut& out) {
  const Settings& s = run.settings;
  if (s.notify.notifyFirstNumber == 0 || s.notify.notifyEvery <= 0) return;
  for (std::string_view name : {kNotifyRecordName, kNotifyJournalName}) {
    const Text path = DataFilePath(s.notify, name);
    const std::string_view why =
        DosOwnFileDoubt(run.console.machine.fs, path.view(), kNotifyRecordsMaxBytes);
    if (!why.empty())
      out.Warn("the notification records " + HostPath(run.console.machine.fs, path.view()) +
               " are " + std::string(why) + ": a run would write no notification");
  }
}

/// A file the run writes beside its report (JsonFile, HtmlFile) as the rule for every file the
/// run writes sees it (dosfs/dostarget.h): refused, in a directory that is not there, or in one
/// the run may not write.
void CheckRunFile(Run& run, CheckOut& out, std::string_view keyword, const Text& path) {
  if (path.empty()) return;
  DosFs& fs = run.console.machine.fs;
  const WriteTargetLook look = DosLookAtWriteTarget(fs, path.view());
  if (look == WriteTargetLook::kWritable) return;
  const std::string host = HostPath(fs, path.view());
  const std::string why =
      look == WriteTargetLook::kNoDirectory  ? "its directory is not there"
      : look == WriteTargetLook::kNotRegular ? "not a regular file, left as it is"
      : look == WriteTargetLook::kDirectory  ? "a directory"
                                             : "the run cannot write its directory";
  out.Warn(std::string(keyword) + " " + host + ": " + why + ": it would not be written");
}

void ShowErrorTexts(Run& run, CheckOut& out) {
  DosFs& fs = run.console.machine.fs;
  std::string path = FindErrorTexts(fs, run.console.machine.environment.path);
  if (path.empty()) {
    out.Line("ERROR.DAT: not found");
    out.Warn("ERROR.DAT is not found: errors are shown by number only");
    return;
  }
  out.Line("ERROR.DAT: " + HostPath(fs, path));
}

}  // namespace

int CheckConfiguration(Run& run, std::string_view name, std::string& text) {
  run.settings.searchVariable = SearchVariable(run.console.machine.environment);
  run.settings.configPath = FindConfiguration(run, name);
  DosFs& fs = run.console.machine.fs;
  if (run.settings.configPath.empty()) {
    ReportNoConfiguration(run, name);
    return kStatusNoConfiguration;
  }
  ConfigReading reading;
  try {
    ReadConfiguration(run, run.settings.configPath, &reading);
  } catch (const FatalError& f) {
    ReportFailure(run.console.failures, f.subject,
                  Text("runtime error ") + NumberToText(f.number) + " (" +
                      ErrorTextFor(run.console, f.number).view() + ")");
    return kFatalStatus;
  }
  CheckOut out;
  out.Line("Configuration " + run.settings.configPath + " (host " +
           HostPath(fs, run.settings.configPath) + ")");
  ShowFile(out, reading);
  ShowLines(run, out, reading);
  ShowKeywordLines(run, out, reading);
  ShowDataFiles(run, out);
  ShowNodelists(run, out);
  ShowNameList(run, out);
  ShowColours(run, out);
  ShowErrorTexts(run, out);
  CheckAttachSender(run, out);
  CheckNotificationAttributes(run, out);
  CheckLocks(run, out);
  CheckRecordsFiles(run, out);
  CheckRunFile(run, out, "JsonFile", run.settings.jsonFile);
  CheckRunFile(run, out, "HtmlFile", run.settings.htmlFile);
  if (out.warnings.empty()) {
    out.Line("No warnings.");
  } else {
    out.Line("Warnings:");
    for (const std::string& w : out.warnings) out.Line("  " + w);
  }
  text = out.text;
  return out.warnings.empty() ? kStatusClean : kFinishedWithErrorsStatus;
}

}  // namespace qln
