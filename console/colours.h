// The colour scheme: the 16 colours, line colours and colours per zone from COLORS.QLN.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qln {

struct Console;

/// One zone's row colours.
struct ZoneColour {
  std::uint16_t zone = 0;         ///< the zone the entry colours
  std::uint8_t nodeColour = 12;   ///< destination and age columns
  std::uint8_t sizeColour = 14;   ///< bytes and files columns
};

/// The number of zone entries the scheme holds.
constexpr int kZoneColourEntries = 25;

/// The colours of the report's lines and of its rows per zone (colour numbers 1 to 15).
struct ColourScheme {
  /// Title, column-heading, rule and totals lines.
  std::uint8_t titleColour = 15, headingColour = 10, ruleColour = 2, totalColour = 15;
  std::array<ZoneColour, kZoneColourEntries> zones{};  ///< entries in file order
  int zoneCount = 0;                                   ///< entries in use
  bool byteOrderMark = false;  ///< the file began with a UTF-8 byte order mark, passed over
};

/// The ANSI sequence of colour number n (0 to 15), seven characters.
std::string_view ColourTable(std::uint8_t n);
/// Reads COLORS.QLN, if found along the search variable's list or else beside the configuration
/// file at configPath, into con.colours.
void LoadColourScheme(Console& con, std::string_view searchVariable,
                      std::string_view configPath = {});
/// The last entry for the zone, or nullptr.
const ZoneColour* ColoursFor(const ColourScheme& scheme, std::uint16_t zone);

}  // namespace qln
