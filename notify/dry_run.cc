// The closing list of a dry run, on the screen (or the transcript) after the report.
#include "notify/dry_run.h"

#include "console/console.h"
#include "notify/notify_settings.h"
#include "notify/notify_state.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// "2:280/5.3 Point Five" and, when the notification goes elsewhere, " to 1:105/40.0".
Text Destination(const WouldNotify& w) {
  Text line = Text("  ") + FormatNodeAddress(w.destination);
  std::string_view name = w.name.view();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!name.empty()) line += Text(" ") + name;
  if (!(w.notified == w.destination)) line += Text(" to ") + FormatNodeAddress(w.notified);
  return line;
}

}  // namespace

void ListDryRunNotices(Console& con, const NotifySettings& s, const NotifyState& state) {
  ConsoleWriteLine(con, "\x1b[1;37mDry run: nothing was written, created, changed or removed.");
  if (!state.enabled) return;
  int would = 0, held = 0;
  for (const WouldNotify& w : state.dryRunNotices.entry) (w.heldBack ? held : would) += 1;
  ConsoleWriteLine(con, Text("\x1b[1;37mNotifications it would write: ") +
                            (would == 0 ? Text("none") : NumberToText(would)));
  for (const WouldNotify& w : state.dryRunNotices.entry) {
    if (w.heldBack) continue;
    // What made it due: the bytes, the age, or both, each against its line.
    const bool byBytes = w.bytes >= s.notifyMinBytes, byDays = w.days >= s.notifyMinDays;
    Text why = Text(": ") + NumberToText(w.bytes) + " bytes, " + NumberToText(w.days).view() +
               " days (due by " +
               (byBytes && byDays ? "bytes and days"
                : byBytes         ? "bytes"
                                  : "days") +
               ")";
    ConsoleWriteLine(con, Text("\x1b[0;37m") + Destination(w) + why);
  }
  if (held == 0) return;
  ConsoleWriteLine(con, Text("\x1b[1;37mHeld back by the notification records (NotifyEvery ") +
                            NumberToText(s.notifyEvery) + "): " + NumberToText(held).view());
  for (const WouldNotify& w : state.dryRunNotices.entry) {
    if (!w.heldBack) continue;
    ConsoleWriteLine(con, Text("\x1b[0;37m") + Destination(w) + ": the last was " +
                              NumberToText(w.lastDaysAgo).view() + " days ago");
  }
}

}  // namespace qln
