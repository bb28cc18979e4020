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
  int line = 0;      ///< the line of the file it was read from
  Text addressText;  ///< the address as written (the line's first word)
  Text akaText;      ///< the 20 characters after "/AKA" and its blank, as written
};

/// The entries read from the name list, in its order (as many as it has), and whether it was
/// found.
struct NameList {
  std::vector<NameEntry> entry;
  bool found = false;
  std::string path;            ///< the file read, as found
  bool byteOrderMark = false;  ///< it began with a UTF-8 byte order mark, passed over
};

/// Reads NAMES.QLN, found along the list named by searchVariable else beside the configuration
/// file configPath, into names.
void ReadNameList(Console& con, const Text& searchVariable, const std::string& configPath,
                  NameList& names);
/// The entry one line of the name list gives.
NameEntry ParseNameLine(std::string_view line);
/// What is wrong with an entry that the run says on standard error (with status 3) and --check
/// among its warnings: a line that is not blank whose first word is not an address, so that the
/// entry never matches; empty for an entry that is right by the rules.
std::string NameEntryMistake(const NameEntry& entry);
/// Says each entry's mistake on standard error: the file, the line, the address as written.
void ReportNameListMistakes(Console& con, const NameList& names);

}  // namespace qln
