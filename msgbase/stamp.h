// Packed date stamps: a message's date text in the DOS file-system layout.
#pragma once

#include <cstdint>
#include <string_view>

namespace qln {

/// The date text packed: date word (year-1980, month, day) in the high 16 bits, time word in the
/// low. Compared as unsigned numbers, a smaller stamp is an older date.
std::uint32_t PackMessageDate(std::string_view dateText);

/// The date part of a stamp.
struct StampDate {
  int year, month, day;
};
/// The year, month and day a stamp holds.
StampDate UnpackStampDate(std::uint32_t stamp);

}  // namespace qln
