// The history table: one line per destination, the one that waited longest without a collection
// first; numbers grouped as the report groups them, the trend as block characters.
#include "startup/history_command.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosownfile.h"
#include "history/history_store.h"
#include "host/clock.h"
#include "msgbase/address.h"
#include "report/history_json.h"
#include "report/run_history.h"
#include "report/run_state.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/version.h"

namespace qln {

namespace {

using Json = nlohmann::ordered_json;

/// The moment since which a destination has waited without a collection.
std::int64_t UncollectedSince(const HistoryFacts& f) {
  // Both moments count in seconds and a destination never collected has 0 there, so the larger of
  // the two is the start of the present wait. First seen at 100 and never collected gives 100;
  // first seen at 50 and collected at 200 gives 200.
  return std::max(f.firstSeen.seconds, f.lastCollected.seconds);
}

/// A text cut or padded with blanks to width characters (UTF-8 characters counted as one).
std::string Column(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < width; ++chars) {
    // The lead byte tells how many bytes belong to the character, so a cut at width never splits
    // one. A stray continuation byte counts as a character of its own, and substr stops at the end
    // of a truncated sequence.
    std::size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    out += text.substr(i, len);
    i += len;
  }
  // The loop ends with chars at most width, so this unsigned subtraction cannot wrap.
  return out + std::string(width - chars, ' ');
}

// Pads on the left, counting bytes. Unlike Column it never cuts: a number too long for its column
// pushes the line out rather than losing digits.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A negative count shows as "-", which keeps it apart from a real 0.
std::string Bytes(std::int64_t bytes, std::string_view separator) {
  return bytes < 0 ? std::string("-") : GroupedNumber(bytes, separator).str();
}

/// The trend in block characters, one a day: the height to scale, "." a day without a run.
std::string TrendLine(const HistoryFacts& f) {
  static const char* const kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  std::int64_t top = 0;
  // Days without a run are negative and so never raise top, which starts at 0.
  for (std::int64_t b : f.trend) top = std::max(top, b);
  std::string line;
  for (std::int64_t b : f.trend) {
    if (b < 0) line += "·";
    else if (b == 0 || top == 0) line += " ";
    else line += kBlocks[std::min<std::int64_t>(7, b * 8 / (top + 1))];
  }
  return line;
}

std::string Table(const std::vector<const HistoryFacts*>& rows, std::string_view separator) {
  std::string t = Column("Address", 18) + " " + Column("Name", 24) + " " +
                  Column("First seen", 10) + " " + Column("Collected", 10) + " " +
                  Right("Bytes now", 13) + " " + Right("7 days ago", 13) + " " +
                  Right("30 days ago", 13) + "  Last 30 days\n";
  for (const HistoryFacts* f : rows) {
    const std::string collected = f->lastCollected.seconds == 0
                                      ? std::string("never")
                                      : HistoryDateText(f->lastCollected.local);
    t += Column(f->address, 18) + " " + Column(f->name, 24) + " " +
         Column(f->waiting ? HistoryDateText(f->firstSeen.local) : std::string("-"), 10) + " " +
         Column(collected, 10) + " " + Right(Bytes(f->bytes, separator), 13) + " " +
         Right(Bytes(f->bytes7DaysAgo, separator), 13) + " " +
         Right(Bytes(f->bytes30DaysAgo, separator), 13) + "  " + TrendLine(*f) + "\n";
  }
  return t;
}

std::string Document(const std::vector<const HistoryFacts*>& rows, const std::string& config,
                     const std::string& database, const LocalTime& now) {
  // The ordered JSON type keeps the keys in the order they are assigned here.
  Json doc;
  doc["format"] = 1;
  doc["program"] = "qln";
  doc["version"] = QLN_VERSION;
  doc["configuration"] = config;
  doc["history"] = database;
  doc["created"] = IsoTimeText(now).str();
  Json list = Json::array();
  for (const HistoryFacts* f : rows) {
    list.push_back(HistoryFactsJson(*f, true));
  }
  doc["destinations"] = list;
  // Bytes that are not valid UTF-8 become replacement characters; with the library's default
  // handler dump would throw on them.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

int ShowHistory(Run& run, std::string_view name, const HistoryRequest& request, std::string& text) {
  // Must be set before FindConfiguration, whose directory list is taken from the variable named
  // here.
  run.settings.searchVariable = SearchVariable(run.console.machine.environment);
  run.settings.configPath = FindConfiguration(run, name);
  if (run.settings.configPath.empty()) {
    ReportNoConfiguration(run, name);
    return kStatusNoConfiguration;
  }
  // A fatal error is caught here and becomes a reported failure and a status, so it does not reach
  // the handler in RunProgram.
  try {
    ReadConfiguration(run, run.settings.configPath);
  } catch (const FatalError& f) {
    ReportFailure(run.console.failures, f.subject,
                  Text("runtime error ") + NumberToText(f.number) + " (" +
                      ErrorTextFor(run.console, f.number).view() + ")");
    return kFatalStatus;
  }
  if (run.settings.historyFile.empty()) {
    ReportFailure(run.console.failures, run.settings.configPath,
                  "no History line: this configuration keeps no run history");
    return kFinishedWithErrorsStatus;
  }
  const std::string database = HistoryHostPath(run);
  const LocalTime now = Now(run.console.machine.clock);
  if (request.reset) {
    std::string aside;
    // The time follows the date without colons: 07:04:09 ends the stamp in "-070409".
    const std::string stamp = IsoDateText(now.year, now.month, now.day).str() + "-" +
                              ZeroPadded(now.hour, 2).str() + ZeroPadded(now.minute, 2).str() +
                              ZeroPadded(now.second, 2).str();
    const HistoryError e = ResetHistory(database, stamp, aside);
    if (e.failed()) {
      ReportFailure(run.console.failures, run.settings.historyFile, e.text);
      return kFinishedWithErrorsStatus;
    }
    // An empty aside after a successful reset means there was no database to move; that too ends
    // with 0.
    text = aside.empty() ? "No history at " + database + ": nothing to set aside.\n"
                         : "History " + database + " set aside as " + aside +
                               "; the next run begins a new one.\n";
    return 0;
  }
  // Only a missing file counts as a history not yet begun. Any other result goes on to
  // ReadHistoryFacts, whose error is then reported.
  if (DosOwnFileThere(database) == ENOENT) {
    text = "No history at " + database + " yet: the next run begins it.\n";
    return 0;
  }
  std::vector<HistoryFacts> facts;
  const std::string config = HistoryConfiguration(run);
  const HistoryError e = ReadHistoryFacts(database, config, nullptr,
                                          {SecondsSince1970(now), IsoTimeText(now).str()}, facts);
  if (e.failed()) {
    ReportFailure(run.console.failures, run.settings.historyFile, e.text);
    return kFinishedWithErrorsStatus;
  }
  // The rows point into facts, which must not grow or be reordered from here on.
  std::vector<const HistoryFacts*> rows;
  int status = 0;
  if (request.addresses.empty()) {
    for (const HistoryFacts& f : facts)
      if (f.waiting) rows.push_back(&f);
  } else {
    for (const std::string& written : request.addresses) {
      // Parsing and formatting again brings the address as typed to the form compared with
      // f.address below.
      const std::string address = FormatNodeAddress(ParseWrittenAddress(written)).str();
      const auto found = std::find_if(facts.begin(), facts.end(),
                                      [&](const HistoryFacts& f) { return f.address == address; });
      if (found == facts.end()) {
        // An address not found sets the status but does not end the loop: the others are still
        // looked up and shown.
        ReportFailure(run.console.failures, address, "the history has nothing of it");
        status = kFinishedWithErrorsStatus;
      } else {
        rows.push_back(&*found);
      }
    }
  }
  // Waiting destinations come first, then the earliest UncollectedSince; rows that tie keep the
  // order they were added in.
  std::stable_sort(rows.begin(), rows.end(), [](const HistoryFacts* a, const HistoryFacts* b) {
    if (a->waiting != b->waiting) return a->waiting;
    return UncollectedSince(*a) < UncollectedSince(*b);
  });
  // The text is filled even when status is already an error, so the caller can print the rows that
  // were found.
  if (request.json) text = Document(rows, config, database, now);
  else text = Table(rows, run.settings.notify.thousandsSeparator.view());
  return status;
}

}  // namespace qln
