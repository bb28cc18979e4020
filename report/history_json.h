// What the run history knows of a destination as JSON: the run's document and qln --history's
// both build it here.
#pragma once

#include <nlohmann/json.hpp>

#include "history/history_record.h"

namespace qln {

/// The facts' fields in their documented order: firstSeen, lastCollected, lastCollectedBy,
/// bytes7DaysAgo, bytes30DaysAgo, trend. A listing (qln --history's document) has address,
/// name and waiting before them and bytes (now) after lastCollectedBy.
nlohmann::ordered_json HistoryFactsJson(const HistoryFacts& f, bool listing);

}  // namespace qln
