// The run history of a run: the destination table and the notification outcomes turned into the
// history's plain records, the facts read back by address, and the failures said once.
#include "report/run_history.h"

#include <filesystem>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dospath.h"
#include "history/history_store.h"
#include "host/clock.h"
#include "msgbase/address.h"
#include "msgbase/nodelist.h"
#include "msgbase/stamp.h"
#include "notify/notify_outcome.h"
#include "report/json_document.h"
#include "report/run_state.h"
#include "scan/hold_table.h"
#include "util/dates.h"

namespace qln {

namespace {

/// The outcome's name as the JSON document writes it; empty when the check did not look.
std::string OutcomeName(const NotifyOutcome* o) {
  if (o == nullptr) return "";
  switch (o->kind) {
    case NotifyOutcomeKind::kNotDue:
      return "notDue";
    case NotifyOutcomeKind::kWritten:
      return "written";
    case NotifyOutcomeKind::kSkipped:
      return "skipped";
    case NotifyOutcomeKind::kHeldBack:
      return "heldBack";
  }
  return "";
}

/// The flavour letters of an entry's bits, in the order h, o, c, d, i.
std::string FlavourLetters(std::uint8_t bits) {
  std::string out;
  for (char f : {'h', 'o', 'c', 'd', 'i'})
    if (bits & FlavourBitOf(f)) out += f;
  return out;
}

/// A failure of the history: standard error (status 3) and the run log, by the name the
/// configuration gives it.
void SayFailure(Run& run, const std::string& what, const HistoryError& e) {
  const Text& path = run.settings.historyFile;
  ReportFailure(run.console.failures, path, e.text);
  LogLine(run.console.log, Text(" x History ") + path + " " + what + ": " + e.text);
}

}  // namespace

int HistoryDaysOf(const Settings& s) {
  return s.historyDays > 0 ? s.historyDays : kHistoryDefaultDays;
}

std::string HistoryConfiguration(Run& run) {
  std::error_code ignored;
  const std::filesystem::path p(HostPath(run.console.machine.fs, run.settings.configPath));
  return std::filesystem::absolute(p, ignored).lexically_normal().string();
}

std::string HistoryHostPath(Run& run) {
  // A new database takes its name in lower case, as the run's other new files do.
  return ResolvePath(run.console.machine.fs, run.settings.historyFile.view(), NewName::kLowerCase)
      .host;
}

namespace {

/// This run as the history records it: its time, status, totals and each destination the scans
/// found with its waiting items and the notification check's outcome.
HistoryRun HistoryRunOf(Run& run, int status) {
  HistoryRun h;
  const LocalTime now = Now(run.console.machine.clock);
  h.time = {SecondsSince1970(now), IsoTimeText(now).str()};
  h.configuration = HistoryConfiguration(run);
  h.status = status;
  h.totalBytes = run.totalBytes;
  h.totalFiles = run.totalFiles;
  const HoldTable& hold = run.tally.hold;
  const NameEntries names = FirstEntries(run);
  h.destinations.resize(hold.entry.size());
  for (std::size_t i = 0; i < hold.entry.size(); ++i) {
    const HoldEntry& e = hold.entry[i];
    HistoryDestination& d = h.destinations[i];
    d.address = FormatNodeAddress(e.destination).str();
    if (const auto found = names.find(d.address); found != names.end()) {
      d.name = ListedName(run, found->second);
    } else if (const NodelistEntry* node = FindNodelistEntry(run.nodelist, e.destination)) {
      d.name = NodelistTextUtf8(node->name);
    }
    d.messages = static_cast<std::int32_t>(e.messages);
    // As the report's row counts them, outbound packets included.
    d.files = static_cast<std::int32_t>(RowFiles(e));
    d.bytes = RowBytes(e);
    d.packetBytes = e.packetBytes;
    if (const MailerFlags* flags = FindFlags(hold, e); flags != nullptr && flags->lastCall > 0) {
      LocalTime call;
      if (LocalTimeOf(flags->lastCall, call))
        d.lastCall = {flags->lastCall, IsoTimeText(call).str()};
    }
    const StampDate oldest = UnpackStampDate(e.oldestStamp);
    if (oldest.month >= 1 && oldest.month <= 12 && oldest.day >= 1)
      d.oldest = IsoDateText(oldest.year, oldest.month, oldest.day).str();
    d.flavours = FlavourLetters(e.flavours);
    d.busy = e.busy;
    d.notification = OutcomeName(FindNotifyOutcome(run.notify.outcomes, e.destination));
  }
  for (const HoldItem& item : hold.items) {
    HistoryDestination& d = h.destinations[item.entry];
    d.items.push_back({item.kind, item.name, item.size});
  }
  return h;
}

}  // namespace

std::string HistoryDateText(const std::string& local) {
  LocalTime t;
  if (!ParseIsoDate(local, t)) return "";
  return DateText(t).str();
}

void ReadRunHistory(Run& run) {
  if (run.settings.historyFile.empty()) return;
  const std::string path = HistoryHostPath(run);
  const HistoryRun thisRun = HistoryRunOf(run, 0);
  RunHistory& rh = run.history;
  const HistoryError e =
      ReadHistoryFacts(path, thisRun.configuration, &thisRun, thisRun.time, rh.facts);
  if (e.failed()) {
    rh.facts.clear();
    SayFailure(run, "could not be read", e);
    return;
  }
  for (std::size_t i = 0; i < rh.facts.size(); ++i) rh.byAddress[rh.facts[i].address] = i;
  for (const HistoryDestination& d : thisRun.destinations) {
    const HistoryFacts* f = HistoryFactsOf(run, d.address);
    if (f == nullptr) continue;
    // A time that is no date (a sysop's sqlite3 session can leave one) is left out of the line.
    const std::string since = HistoryDateText(f->firstSeen.local);
    std::string line =
        " | " + d.address + ": waiting" + (since.empty() ? "" : " since " + since) + ", ";
    if (f->lastCollected.seconds == 0)
      line += since.empty() ? "not collected" : "not collected since then";
    else {
      const std::string last = HistoryDateText(f->lastCollected.local);
      line += (last.empty() ? std::string("collected") : "collected last on " + last) +
              (f->collectedByCall ? " (its last call)" : "");
    }
    LogLine(run.console.log, Text(line));
  }
}

void RecordRunHistory(Run& run) {
  if (run.settings.historyFile.empty() || run.settings.notify.dryRun) return;
  const std::string path = HistoryHostPath(run);
  const HistoryRun thisRun = HistoryRunOf(run, StatusAfterFailures(run.console.failures, 0));
  const HistoryError e = RecordHistoryRun(path, thisRun, HistoryDaysOf(run.settings));
  if (e.failed()) SayFailure(run, "could not be written", e);
  else LogLine(run.console.log, Text(" x History ") + run.settings.historyFile + " written");
}

const HistoryFacts* HistoryFactsOf(const Run& run, const std::string& address) {
  const auto it = run.history.byAddress.find(address);
  return it == run.history.byAddress.end() ? nullptr : &run.history.facts[it->second];
}

}  // namespace qln
