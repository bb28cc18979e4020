// The name list NAMES.QLN: the destinations the report knows, with "/WRITEMSG" and "/AKA".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Console;

/// One destination of the name list.
struct NameEntry {
  Text name;            ///< up to 51 characters, as the report's column holds it
  Text wholeName;       ///< the name as the line gives it, however long (the JSON document's)
  NodeAddress address;  ///< the destination the line names
  NodeAddress aka;      ///< "/AKA": where its notifications go instead
  bool writeMsg = false;
  bool hasAka = false;
};

/// The entries read from the name list, in its order (as many as it has), and whether it was
/// found.
struct NameList {
  std::vector<NameEntry> entry;
  bool found = false;
};

/// Reads NAMES.QLN, found along the list named by searchVariable else beside the configuration
/// file configPath, into names.
void ReadNameList(Console& con, const Text& searchVariable, const std::string& configPath,
                  NameList& names);
/// The entry one line of the name list gives.
NameEntry ParseNameLine(std::string_view line);

}  // namespace qln
