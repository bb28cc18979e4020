// The name list NAMES.QLN: the destinations the report knows, with "/WRITEMSG" and "/AKA".
#pragma once

#include <array>

#include "util/text.h"

namespace qln {

struct Run;

/// One destination of the name list.
struct NameEntry {
  Text name;  ///< up to 51 characters
  bool writeMsg = false;
  bool hasAka = false;
};

/// The most entries the name list holds.
constexpr int kNameEntries = 350;

/// The entries read from the name list, and whether it was found.
struct NameList {
  std::array<NameEntry, kNameEntries + 1> entry{};  ///< 1 to 350
  int nameCount = 0;
  bool found = false;
};

/// Reads NAMES.QLN into run.names and slots 1 to 350 of the address tables.
void ReadNameList(Run& run);
/// Reads one entry line into entry n and its address slots.
void ReadNameLine(Run& run, int n, std::string_view line);

}  // namespace qln
