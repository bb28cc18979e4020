// The end of a text, for the tests that look at what a field or path ends in.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// The last count characters, or the whole text when shorter.
Text LastChars(std::string_view s, std::uint8_t count);

}  // namespace qln
