// The plain records the run history is written from and gives back: a run, each destination
// with anything waiting and its waiting items by identity, and what the history knows of a
// destination (since when something waits, when it last collected, how its bytes went).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qln {

/// A moment as the history keeps it: seconds since 1970 (UTC) and the local time it was, in
/// ISO 8601 with the offset from UTC ("2026-12-28T06:00:00+01:00"); seconds 0 is none.
struct HistoryTime {
  std::int64_t seconds = 0;
  std::string local;
};

/// One waiting item by its identity: a file by its path and size, a packet by its name and size.
struct HistoryItem {
  char kind = 'f';  ///< 'f' a file, 'p' a packet
  std::string name;
  std::int64_t size = 0;
};

/// One destination with anything waiting, as the run found it.
struct HistoryDestination {
  std::string address;  ///< "2:280/10.0"
  std::string name;     ///< in UTF-8: the name list's, else the nodelist's system; may be empty
  std::int32_t messages = 0;
  std::int32_t files = 0;
  std::int64_t bytes = 0;        ///< as the report's row counts them
  std::int64_t packetBytes = 0;  ///< the part of them in outbound packets
  std::string oldest;            ///< "2026-12-20"; empty when no date is known
  std::string flavours;          ///< the letters h, o, c, d, i of its outbound files
  bool busy = false;
  std::string notification;  ///< the notification check's outcome ("written", "notDue", ...);
                             ///< empty when it did not look at it
  HistoryTime lastCall;      ///< the mailer's last call with it, where the outbound says it
  std::vector<HistoryItem> items;
};

/// One run as the history records it.
struct HistoryRun {
  HistoryTime time;           ///< when it ran
  std::string configuration;  ///< the configuration file's host path: its runs are one series
  int status = 0;             ///< its exit status
  bool scanned = true;        ///< it read what waits (a run that failed before has no
                              ///< destinations and changes none)
  std::int64_t totalBytes = 0;
  std::int32_t totalFiles = 0;
  std::vector<HistoryDestination> destinations;
};

/// The days of a trend: the last run of each of the last 30 days, today's last.
constexpr int kTrendDays = 30;

/// What the history says of one destination of a configuration.
struct HistoryFacts {
  std::string address;
  std::string name;              ///< as its last state has it
  bool waiting = false;          ///< something waits for it at the history's last run
  HistoryTime firstSeen;         ///< the first run since which something has waited without a break
  HistoryTime lastCollected;     ///< the last run at which an item that waited at the run before no
                                 ///< longer waited, or the mailer's last call when that is later
  bool collectedByCall = false;  ///< lastCollected is the mailer's last call
  std::int64_t bytes = 0;        ///< at the history's last run
  /// Bytes at the last run of each of the last kTrendDays days, the oldest first; -1 for a day
  /// without a run.
  std::array<std::int64_t, kTrendDays> trend{};
  std::int64_t bytes7DaysAgo = -1;   ///< at the last run 7 days or more ago; -1: none so old
  std::int64_t bytes30DaysAgo = -1;  ///< the same 30 days ago
};

}  // namespace qln
