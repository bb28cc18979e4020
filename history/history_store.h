// The run history: each run recorded in one transaction (a destination's state only when it
// changed since its last one), pruned to the days it keeps, and what it gives per destination.
#pragma once

#include <string>
#include <vector>

#include "history/history_db.h"
#include "history/history_record.h"

namespace qln {

/// How many days of runs the history keeps when HistoryDays does not say.
constexpr int kHistoryDefaultDays = 400;

/// Records run in the database at hostPath (created when missing) in one transaction, in which
/// the runs of its configuration older than keepDays days before it are pruned too. Nothing is
/// written on a failure.
HistoryError RecordHistoryRun(const std::string& hostPath, const HistoryRun& run, int keepDays);

/// What the history of configuration says of each destination it has a state of, as it will
/// once thisRun is recorded too (null: as it stands), counted to the local day of now; a
/// database not there yet gives what thisRun alone gives. Ordered by address.
HistoryError ReadHistoryFacts(const std::string& hostPath, const std::string& configuration,
                              const HistoryRun* thisRun, const HistoryTime& now,
                              std::vector<HistoryFacts>& out);

/// The day of a local ISO 8601 time ("2026-12-28..."), counted from 1970-01-01; 0 for a text
/// that is no date.
std::int64_t HistoryDayOf(const std::string& local);

}  // namespace qln
