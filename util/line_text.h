// A line put together from pieces, as a text would be, without clearing a whole text first.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "util/text.h"

namespace qln {

/// A line put together as a text would be, cut at a text's capacity, but without clearing a
/// whole text first (the scan puts several together for every message).
struct LineText {
  std::array<char, Text::kCapacity> bytes;  ///< only the first length bytes count
  std::size_t length = 0;                   ///< bytes in use
  /// Appends as much of s as fits.
  LineText& operator<<(std::string_view s) {
    std::size_t n = std::min(s.size(), bytes.size() - length);
    std::memcpy(bytes.data() + length, s.data(), n);
    length += n;
    return *this;
  }
  /// The line so far.
  std::string_view view() const { return {bytes.data(), length}; }
};

}  // namespace qln
