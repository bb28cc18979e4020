// Select graphic rendition: each parameter changes the plain attribute; while reverse video is
// on the stored attribute has its halves exchanged, so each step unswaps, applies, and reswaps.
#include "terminal/rendition.h"

#include <algorithm>

namespace qln {

namespace {

/// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// The attribute with its two halves (bits 0-3 and 4-7) exchanged.
constexpr std::uint8_t SwapHalves(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 4) | (a >> 4));
}

/// The plain attribute after one rendition value; reverse may be switched.
std::uint8_t ApplyRendition(std::uint8_t a, int value, bool& reverse) {
  auto foreground = [a](int colour) { return static_cast<std::uint8_t>((a & 0xF8) | colour); };
  switch (value) {
    case 0:
      reverse = false;
      return 7;
    case 1:
      return a | 0x08;
    case 2:
    case 22:
      return a & ~0x08;
    case 4:
      return foreground(1);
    case 5:
      return a | 0x80;
    case 7:
      reverse = true;
      return a;
    case 24:
      return foreground(4);
    case 25:
      return a & 0x7F;
    case 27:
      reverse = false;
      return a;
    default:
      break;
  }
  if (value >= 30 && value <= 37) return foreground(kAnsiToPc[value - 30]);
  if (value >= 40 && value <= 47) {
    return static_cast<std::uint8_t>((a & 0x8F) | (kAnsiToPc[value - 40] << 4));
  }
  return a;
}

}  // namespace

void SelectGraphicRendition(Terminal& t, TerminalIo io) {
  Screen& s = io.screen;
  // The count also serves AVATAR codes as a counter; only ten parameters exist.
  int count = std::min<int>(t.paramCount, 10);
  for (int i = 1; i <= count; ++i) {
    std::uint8_t plain = t.reverse ? SwapHalves(s.attr) : s.attr;
    plain = ApplyRendition(plain, t.params[i], t.reverse);
    s.attr = t.reverse ? SwapHalves(plain) : plain;
  }
  ++s.changes;
}

}  // namespace qln
