// The lines of the report: a row, the heading and the totals, on the screen and in the files.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

struct Run;
struct HoldEntry;

/// The colours of the row columns: destination and age, bytes and files.
struct RowColours {
  Text node;
  Text size;
};

/// The age in days of an entry's oldest message (its date part only).
std::int32_t AgeInDays(Run& run, const HoldEntry& e);
/// Writes one row to the screen and, unattended, to both report files, with its line end.
void WriteRow(Run& run, const RowColours& c, std::string_view label, std::int32_t age,
              const HoldEntry& e);
/// The screen rule: the rule colour and 79 characters 0xC4 as a repeat sequence.
Text ScreenRule(Run& run);
/// The title, the column heading and the rule, on the screen and in the report files.
void WriteHeading(Run& run);
/// The totals line under the closing rule, on the screen and in the report files, and after it
/// the line of the files in the outbound that no mailer will send, when there are any.
void WriteTotals(Run& run);

}  // namespace qln
