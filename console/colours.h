// The colour scheme: the 16 colours, line colours and colours per zone from COLORS.QLN.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qln {

struct Run;

/// One zone's row colours.
struct ZoneColour {
  std::uint16_t zone = 0;
  std::uint8_t nodeColour = 12;
  std::uint8_t sizeColour = 14;
};

constexpr int kZoneColourEntries = 25;

struct ColourScheme {
  std::uint8_t titleColour = 15, headingColour = 10, ruleColour = 2, totalColour = 15;
  std::array<ZoneColour, kZoneColourEntries> zones{};
  int zoneCount = 0;
};

/// The ANSI sequence of colour number n (0 to 15), seven characters.
std::string_view ColourTable(std::uint8_t n);
/// Reads COLORS.QLN, if found, into run.colours.
void LoadColourScheme(Run& run);
/// The last entry for the zone, or nullptr.
const ZoneColour* ColoursFor(const ColourScheme& scheme, std::uint16_t zone);

}  // namespace qln
