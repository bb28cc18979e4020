// The name list NAMES.QLN: the destinations the report knows, with "/WRITEMSG" and "/AKA".
#pragma once

#include <vector>

#include "util/text.h"

namespace qln {

struct Run;

/// One destination of the name list.
struct NameEntry {
  Text name;       ///< up to 51 characters, as the report's column holds it
  Text wholeName;  ///< the name as the line gives it, however long (the JSON document's)
  bool writeMsg = false;
  bool hasAka = false;
};

/// The entries read from the name list (as many as it has), and whether it was found.
struct NameList {
  std::vector<NameEntry> entry = std::vector<NameEntry>(1);  ///< 1 to nameCount; 0 unused
  int nameCount = 0;
  bool found = false;
};

/// Reads NAMES.QLN into run.names and slots 1 to nameCount of the address tables.
void ReadNameList(Run& run);
/// Makes room for entries 1 to count in the name list and the address tables.
void SizeNameSlots(Run& run, int count);
/// Reads one entry line into entry n and its address slots, making room for it.
void ReadNameLine(Run& run, int n, std::string_view line);

}  // namespace qln
