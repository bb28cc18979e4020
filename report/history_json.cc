// What the run history knows of a destination as JSON.
#include "report/history_json.h"

#include <cstdint>

#include "util/dates.h"

namespace qln {

namespace {

using Json = nlohmann::ordered_json;

/// A moment of the history, or null for none and for a time that is no date (as a sysop's
/// sqlite3 session can leave one): the document's times are all of one form.
Json Moment(const HistoryTime& t) {
  return t.seconds == 0 || !IsIsoTime(t.local) ? Json(nullptr) : Json(t.local);
}

/// Bytes of the history, or null for none known (-1).
Json Known(std::int64_t bytes) { return bytes < 0 ? Json(nullptr) : Json(bytes); }

}  // namespace

Json HistoryFactsJson(const HistoryFacts& f, bool listing) {
  Json h;
  if (listing) {
    h["address"] = f.address;
    h["name"] = f.name.empty() ? Json(nullptr) : Json(f.name);
    h["waiting"] = f.waiting;
  }
  h["firstSeen"] = Moment(f.firstSeen);
  h["lastCollected"] = Moment(f.lastCollected);
  h["lastCollectedBy"] = f.lastCollected.seconds == 0 ? Json(nullptr)
                         : f.collectedByCall          ? Json("call")
                                                      : Json("items");
  if (listing) h["bytes"] = f.bytes;
  h["bytes7DaysAgo"] = Known(f.bytes7DaysAgo);
  h["bytes30DaysAgo"] = Known(f.bytes30DaysAgo);
  Json trend = Json::array();
  for (std::int64_t b : f.trend) trend.push_back(Known(b));
  h["trend"] = trend;
  return h;
}

}  // namespace qln
