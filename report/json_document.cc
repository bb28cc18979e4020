// The JSON document of a run: the settings it ran with, every destination of the destination
// table with what waits for it and what the report and the notification check made of it, the
// totals, and the lines standard error got. Texts of the files are converted to UTF-8 from the
// code page the screen uses; host paths and error lines are the host's bytes.
#include "report/json_document.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>
#include <unordered_map>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dosfile.h"
#include "dosfs/dosfs.h"
#include "dosfs/dospath.h"
#include "dosfs/dostemp.h"
#include "host/clock.h"
#include "msgbase/address.h"
#include "msgbase/nodelist.h"
#include "msgbase/outbound_name.h"
#include "msgbase/stamp.h"
#include "notify/notify_outcome.h"
#include "pc/codepage.h"
#include "report/history_json.h"
#include "report/html_page.h"
#include "report/report_lines.h"
#include "report/run_file.h"
#include "report/run_history.h"
#include "report/run_state.h"
#include "scan/hold_table.h"
#include "scan/outbound.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/version.h"

namespace qln {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kProgram = "qln";
constexpr std::string_view kVersion = QLN_VERSION;
/// What the document holds in place of its destinations until they are put in.
constexpr std::string_view kDestinationsHere = "(the destinations)";

/// "2026-12-22", or null for a date that is none.
Json IsoDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return nullptr;
  return IsoDateText(year, month, day).str();
}

/// A directory as the host has it, without the separator that ends it.
std::string HostDirectory(DosFs& fs, std::string_view dosPath) {
  std::string host = HostPath(fs, dosPath);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

/// A text of the files (names, titles) in UTF-8, as the screen's code page reads it.
std::string FileText(const Run& run, std::string_view text) {
  return TextToUtf8(run.console.machine.screen.font, text);
}

/// The flavour names of an entry's bits, in the order hold, normal, crash, direct, immediate.
Json Flavours(std::uint8_t bits) {
  Json out = Json::array();
  for (char flavour : {'h', 'o', 'c', 'd', 'i'})
    if (bits & FlavourBitOf(flavour)) out.push_back(FlavourName(flavour));
  return out;
}

/// Where an entry's mail was found: "netmail", "outbound", "fileBox".
Json Sources(std::uint8_t bits) {
  Json out = Json::array();
  if (bits & kFromNetmail) out.push_back("netmail");
  if (bits & kFromOutbound) out.push_back("outbound");
  if (bits & kFromFileBox) out.push_back("fileBox");
  return out;
}

/// What the notification check decided for the destination, or null when it did not look at it.
Json Notification(Run& run, const NodeAddress& destination) {
  const NotifyOutcome* o = FindNotifyOutcome(run.notify.outcomes, destination);
  if (o == nullptr) return nullptr;
  Json n;
  n["address"] = FormatNodeAddress(o->notified).str();
  switch (o->kind) {
    case NotifyOutcomeKind::kNotDue:
      n["outcome"] = "notDue";
      break;
    case NotifyOutcomeKind::kWritten:
      n["outcome"] = "written";
      n["file"] = HostPath(run.console.machine.fs, o->file);
      n["number"] = o->number;
      break;
    case NotifyOutcomeKind::kSkipped:
      n["outcome"] = "skipped";
      n["why"] = o->why.str();
      break;
    case NotifyOutcomeKind::kHeldBack:
      n["outcome"] = "heldBack";
      n["last"] = IsoDate(o->year, o->month, o->day);
      break;
  }
  return n;
}

/// What the run history says of the destination; null when it has nothing of it.
Json History(const Run& run, const std::string& address) {
  const HistoryFacts* f = HistoryFactsOf(run, address);
  return f == nullptr ? Json(nullptr) : HistoryFactsJson(*f, false);
}

/// The node of an unlisted destination as the nodelists list it; null when none does.
Json NodelistNode(const Run& run, const NodeAddress& destination) {
  const NodelistEntry* entry = FindNodelistEntry(run.nodelist, destination);
  if (entry == nullptr) return nullptr;
  const std::string_view keyword = NodelistKeyword(entry->kind);
  Json n;
  n["system"] = NodelistTextUtf8(entry->name);
  n["place"] = NodelistTextUtf8(entry->place);
  n["sysop"] = NodelistTextUtf8(entry->sysop);
  n["kind"] = keyword.empty() ? std::string("node") : std::string(keyword);
  return n;
}

Json Destination(Run& run, const NameEntries& names, const HoldEntry& e) {
  const Text address = FormatNodeAddress(e.destination);
  const auto found = names.find(address.str());
  Json d;
  d["address"] = address.str();
  d["zone"] = e.destination.zone;
  d["net"] = e.destination.net;
  d["node"] = e.destination.node;
  d["point"] = e.destination.point;
  if (found != names.end()) {
    const std::size_t n = found->second;
    const NameEntry& entry = run.names.entry[n];
    d["name"] = ListedName(run, n);
    d["listed"] = n + 1;  // the entry's number in the list, counted from 1
    d["marked"] = entry.writeMsg;
    d["aka"] = entry.hasAka ? Json(FormatNodeAddress(entry.aka).str()) : Json(nullptr);
  } else {
    d["name"] = nullptr;
    d["listed"] = nullptr;
    d["marked"] = false;
    d["aka"] = nullptr;
  }
  d["messages"] = e.messages;
  d["files"] = RowFiles(e);
  d["bytes"] = RowBytes(e);
  d["packets"] = e.packets;
  d["packetBytes"] = e.packetBytes;
  d["fileBytes"] = e.bytes;
  const StampDate oldest = UnpackStampDate(e.oldestStamp);
  d["oldest"] = IsoDate(oldest.year, oldest.month, oldest.day);
  d["ageDays"] = AgeInDays(run, e);
  d["flavours"] = Flavours(e.flavours);
  d["busy"] = e.busy;
  const MailerFlags* flags = FindFlags(run.tally.hold, e);
  d["staleBusy"] = nullptr;
  d["lastCall"] = nullptr;
  if (flags != nullptr && !flags->staleFlag.empty())
    d["staleBusy"] = {
        {"file", flags->staleFlag},
        {"process", flags->staleProcess > 0 ? Json(flags->staleProcess) : Json(nullptr)},
        {"gone", flags->staleProcessGone},
        {"hours", flags->staleHours}};
  LocalTime call;
  if (flags != nullptr && flags->lastCall > 0 && LocalTimeOf(flags->lastCall, call))
    d["lastCall"] = {{"time", IsoTimeText(call).str()},
                     {"failedCalls", flags->failedCalls},
                     {"code", flags->lastCallCode}};
  d["sources"] = Sources(e.sources);
  // The report has a row for it: a named row when a name list entry showed it, else one in the
  // unlisted section when that is shown; either only when its files and packets come to more
  // than 0 bytes.
  d["shown"] = RowBytes(e) > 0 && (e.listed || run.settings.showUnlisted);
  d["notification"] = Notification(run, e.destination);
  if (!run.settings.historyFile.empty()) d["history"] = History(run, address.str());
  // An unlisted destination as the nodelists have it.
  if (!run.settings.nodelists.empty())
    d["nodelist"] = found != names.end() ? Json(nullptr) : NodelistNode(run, e.destination);
  return d;
}

/// The lines standard error gets, without their line ends.
Json ErrorLines(const Failures& failures) {
  Json out = Json::array();
  const std::string lines = FailureLines(failures);
  std::size_t from = 0;
  while (from < lines.size()) {
    std::size_t end = lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    out.push_back(lines.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

}  // namespace

NameEntries FirstEntries(const Run& run) {
  NameEntries first;
  for (std::size_t n = 0; n < run.names.entry.size(); ++n)
    first.emplace(CutTo(FormatNodeAddress(run.names.entry[n].address), 20).str(), n);
  return first;
}

std::string ListedName(const Run& run, std::size_t n) {
  // The name without the blanks that stood before the options behind it.
  std::string_view name = run.names.entry[n].wholeName.view();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return FileText(run, name);
}

std::string JsonDocument(Run& run, int status) {
  DosFs& fs = run.console.machine.fs;
  const Settings& s = run.settings;
  // Bytes that are no UTF-8 (a host path or an error text in another encoding) become U+FFFD.
  auto dump = [](const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); };
  Json doc;
  doc["format"] = kJsonFormat;
  doc["program"] = kProgram;
  doc["version"] = kVersion;
  doc["own"] = FormatNodeAddress(ParseNodeAddress(s.ownAddress)).str();
  doc["created"] = IsoTimeText(Now(run.console.machine.clock)).str();
  doc["status"] = status;
  doc["netmailDir"] =
      s.scan.netmailDir.empty() ? Json(nullptr) : Json(HostDirectory(fs, s.scan.netmailDir));
  Json outbounds = Json::array();
  for (const OutboundSetting& o : s.scan.outbounds) outbounds.push_back(HostDirectory(fs, o.dir));
  doc["outbounds"] = outbounds;
  doc["totals"] = {{"bytes", run.totalBytes}, {"files", run.totalFiles}};
  doc["destinations"] = kDestinationsHere;
  Json stuck = Json::array();
  for (const StuckFile& f : run.tally.stuck) {
    LocalTime t;
    stuck.push_back(
        {{"path", f.hostPath},
         {"bytes", f.bytes},
         {"date", LocalTimeOf(f.modified, t) ? IsoDate(t.year, t.month, t.day) : Json(nullptr)},
         {"why", std::string(StuckWhyText(f.why))}});
  }
  doc["stuck"] = stuck;
  doc["errors"] = ErrorLines(run.console.failures);
  std::string text = dump(doc) + "\n";
  // The destinations go where the stand-in was dumped, each destination built and dumped on its
  // own at its depth in the document: the whole table is never held as a tree, and a run that
  // writes its document twice (JsonFile and --json) builds them once.
  if (!run.jsonDestinations.built) {
    std::string& out = run.jsonDestinations.text;
    const NameEntries names = FirstEntries(run);
    out = "[";
    for (const HoldEntry& e : run.tally.hold.entry) {
      out += out.size() == 1 ? "\n    " : ",\n    ";
      for (char c : dump(Destination(run, names, e))) {
        out += c;
        if (c == '\n') out += "    ";
      }
    }
    out += out.size() == 1 ? "]" : "\n  ]";
    run.jsonDestinations.built = true;
  }
  const std::string standIn = "\n  \"destinations\": \"" + std::string(kDestinationsHere) + "\"";
  const std::size_t at = text.find(standIn);
  text.replace(at + standIn.size() - kDestinationsHere.size() - 2, kDestinationsHere.size() + 2,
               run.jsonDestinations.text);
  return text;
}

void WriteJsonFile(Run& run) {
  const Text& path = run.settings.jsonFile;
  if (path.empty()) return;
  WriteRunFile(run, path, JsonDocument(run, StatusAfterFailures(run.console.failures, 0)));
}

void WriteHtmlFile(Run& run) {
  const Text& path = run.settings.htmlFile;
  if (path.empty()) return;
  PageSettings page;
  page.title = FileText(run, run.reportTitle.view());
  // The title's leading blanks are the report's layout, not the page's.
  page.title.erase(0, page.title.find_first_not_of(' ') == std::string::npos
                          ? page.title.size()
                          : page.title.find_first_not_of(' '));
  page.daysThreshold = run.settings.notify.notifyMinDays;
  page.separator = std::string(run.settings.notify.thousandsSeparator.view());
  WriteRunFile(run, path,
               HtmlPage(JsonDocument(run, StatusAfterFailures(run.console.failures, 0)), page));
}

void SkipJsonAndHtmlFiles(Run& run, const Text& why) {
  if (!run.settings.jsonFile.empty()) SkipRunFile(run, run.settings.jsonFile, why);
  if (!run.settings.htmlFile.empty()) SkipRunFile(run, run.settings.htmlFile, why);
}

}  // namespace qln
