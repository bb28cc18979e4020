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

/// The entries read from the name list (as many as it has), and whether it was found.
struct NameList {
  std::vector<NameEntry> entry = std::vector<NameEntry>(1);  ///< 1 to nameCount; 0 unused
  int nameCount = 0;
  bool found = false;
};

/// Reads NAMES.QLN, found along the list named by searchVariable else beside the configuration
/// file configPath, into names.
void ReadNameList(Console& con, const Text& searchVariable, const std::string& configPath,
                  NameList& names);
/// Makes room for entries 1 to count in the name list.
void SizeNameSlots(NameList& names, int count);
/// Reads one entry line into entry n, making room for it.
void ReadNameLine(NameList& names, int n, std::string_view line);

}  // namespace qln
