// Numbers to text and back, padding and digit grouping.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// Reads an optional sign and decimal digits or "$" and hex digits; the whole text must be the
/// number. Sets value and returns true, or returns false (value 0) for anything malformed.
bool ParseNumber(std::string_view s, std::int32_t& value);
/// The number in s, or 0 for an empty or malformed text.
std::int32_t TextToNumber(std::string_view s);
/// A decimal number of 1 to 5 digits up to 65535, digits only; false for anything else.
bool DecimalWord(std::string_view digits, std::uint16_t& value);
/// Decimal text: a minus sign for negative values, no blanks, no leading zeros.
Text NumberToText(std::int64_t n);
/// NumberToText with "0" in front until at least width long.
Text ZeroPadded(std::int64_t n, std::uint8_t width);
/// NumberToText with blanks in front until at least width long.
Text SpacePadded(std::int64_t n, std::uint8_t width);
/// Decimal text with separator between groups of three digits; an empty separator groups nothing.
Text GroupedNumber(std::int64_t n, std::string_view separator);

}  // namespace qln
