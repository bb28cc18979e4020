// The run lock's record: plain text in the lock file, a comment line naming the holder, then one
// line per destination notified, each added as soon as its notification is written.
#include "notify/lock_record.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/doslock.h"
#include "host/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The record's line for dest.
std::string RecordLine(const NodeAddress& dest) {
  return std::string(FormatNodeAddress(dest).view()) + "\n";
}

}  // namespace

std::vector<NodeAddress> ParseLockRecord(std::string_view text) {
  std::vector<NodeAddress> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || WordCount(line) < 1) continue;
    NodeAddress dest = ParseNodeAddress(ExtractWords(line, 1, 1));
    if (dest.net == 0 && dest.node == 0) continue;  // not an address
    if (std::find(out.begin(), out.end(), dest) == out.end()) out.push_back(dest);
  }
  return out;
}

namespace {

/// The first line of a run's record: its process and when it took the lock.
Text LockRecordHeading(long processId, const LocalTime& since) {
  return Text("; QLN run ") + NumberToText(processId).view() + " holds the lock since " +
         IsoDateText(since.year, since.month, since.day).view() + " " +
         ZeroPadded(since.hour, 2).view() + ":" + ZeroPadded(since.minute, 2).view() + ":" +
         ZeroPadded(since.second, 2).view() + "; the destinations it notified:";
}

}  // namespace

void TakeOverLockRecord(Console& con, LockRecord& record) {
  DosFs& fs = con.machine.fs;
  const bool again = !record.heading.empty();
  if (!again) record.heading = LockRecordHeading(DosProcessId(), Now(con.machine.clock));
  if (fs.lockFd < 0) return;
  // A run that got the lock at once, the first time, overlapped no other run: what an earlier run
  // left is old. Taken again, a record that is not this run's own is that of a run that held the
  // lock in between.
  std::string text;
  if ((fs.lockWaited || again) && DosReadLockRecord(fs, text) == kOk) {
    const std::string own = std::string(record.heading.view()) + "\n";
    if (text.compare(0, own.size(), own) != 0)
      for (const NodeAddress& dest : ParseLockRecord(text))
        if (std::find(record.waitedFor.begin(), record.waitedFor.end(), dest) ==
            record.waitedFor.end())
          record.waitedFor.push_back(dest);
  }
  // The destinations kept are passed on, so that a run waiting for this one skips them too.
  // A record that cannot be written (a lock file this user may only read) only loses that.
  std::string out(record.heading.view());
  out += "\n";
  for (const NodeAddress& dest : record.waitedFor) out += RecordLine(dest);
  for (const NodeAddress& dest : record.notified) out += RecordLine(dest);
  DosWriteLockRecord(fs, out, false);
}

bool NotifiedByWaitedRun(Console& con, const LockRecord& record, const NodeAddress& dest) {
  const std::vector<NodeAddress>& notified = record.waitedFor;
  if (std::find(notified.begin(), notified.end(), dest) == notified.end()) return false;
  LogLine(con.log, Text(" x No notification for ") + FormatNodeAddress(dest).view() +
                       ": the run this one waited for notified it");
  return true;
}

void RecordNotification(Console& con, LockRecord& record, const NodeAddress& dest) {
  record.notified.push_back(dest);
  DosWriteLockRecord(con.machine.fs, RecordLine(dest), true);
}

}  // namespace qln
