// The run as one self-contained HTML5 page, for a sysop's browser: made from the run's JSON
// document, so that its rows and the document's always agree.
#pragma once

#include <string>
#include <string_view>

namespace qln {

/// What the page takes from the configuration beside the document.
struct PageSettings {
  std::string title;            ///< the report's title, in UTF-8; empty: "Waiting mail"
  std::string separator = ",";  ///< between groups of three digits, as line 7 gives it
  int daysThreshold = 0;        ///< the days after which the notification check counts an item
                                ///< old (line 13); 0: the ages are not coloured
};

/// The page of a JSON document (as JsonDocument makes it): every destination the report shows
/// as a row of one table, the totals, the stuck files, the run's errors. Every text of the
/// document is escaped; the page needs no other file, font or script. Empty when the document
/// cannot be read.
std::string HtmlPage(std::string_view document, const PageSettings& settings);

}  // namespace qln
