// The run history of a run (History): the run and its destinations as the history records them,
// what the history says of each destination (read before the notification locks are taken,
// recorded after they are given back), and its lines in the run log.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/history_record.h"

namespace qln {

struct Run;
struct Settings;

/// What the history says of this run's destinations.
struct RunHistory {
  std::vector<HistoryFacts> facts;
  std::unordered_map<std::string, std::size_t> byAddress;  ///< "2:280/10.0": its facts
};

/// The days of runs the history keeps: HistoryDays, or 400 when it does not say.
int HistoryDaysOf(const Settings& s);
/// The configuration's runs in the history: its file's host path, made absolute.
std::string HistoryConfiguration(Run& run);
/// The history's database as the host has it.
std::string HistoryHostPath(Run& run);
/// Reads what the history says of the run's destinations, this run counted in, and logs one line
/// for each destination ("waiting since 01-Dec-26, collected last on 28-Dec-26"). A history
/// that cannot be read is said on standard error (status 3) and in the log; the report goes on.
void ReadRunHistory(Run& run);
/// Records the run in the history, after the locks are given back; a history that cannot be
/// written is said as ReadRunHistory says it, and nothing of it is changed.
void RecordRunHistory(Run& run);
/// The facts of a destination ("2:280/10.0"), or null when the history has none.
const HistoryFacts* HistoryFactsOf(const Run& run, const std::string& address);
/// "28-Dec-26" of a local ISO 8601 time; empty for none.
std::string HistoryDateText(const std::string& local);

}  // namespace qln
