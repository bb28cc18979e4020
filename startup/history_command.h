// qln --history: what the run history says of each destination, as a table or a JSON document,
// without a report run; and qln --history --reset, which sets a history aside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qln {

struct Run;

/// What --history was asked.
struct HistoryRequest {
  std::vector<std::string> addresses;  ///< as written; none: every destination that waits
  bool json = false;                   ///< a JSON document instead of the table
  bool reset = false;                  ///< set the database aside instead
};

/// Reads the configuration name finds and its History, and puts into text what the history says
/// (or what --reset did). The exit status: 0, 2 without a configuration, 1 for one that cannot be
/// read, 3 when the history cannot be read or the configuration has none.
int ShowHistory(Run& run, std::string_view name, const HistoryRequest& request, std::string& text);

}  // namespace qln
