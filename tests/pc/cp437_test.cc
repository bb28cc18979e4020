#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/cp437.h"
#include "pc/display.h"

namespace qln {
namespace {

TEST(Cp437, GlyphsOfTheControlCodesLettersAndGraphics) {
  struct Case {
    unsigned char code;
    const char* glyph;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"},
      {0x19, "↓"}, {0x1A, "→"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"}, {0x7E, "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xA8, "¿"}, {0xB0, "░"}, {0xB3, "│"},
      {0xC4, "─"}, {0xCD, "═"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xF9, "∙"},
      {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Cp437Glyph(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeHasItsOwnSingleCharacterGlyph) {
  std::set<std::string> seen;
  for (int code = 1; code < 256; ++code) {
    std::string glyph = Cp437Glyph(static_cast<unsigned char>(code));
    // One code point in UTF-8: a lead byte and exactly as many continuation bytes as it says.
    ASSERT_FALSE(glyph.empty()) << code;
    unsigned char lead = glyph[0];
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    EXPECT_EQ(glyph.size(), length) << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " used twice";
    // The UTF-8 form and the code point the terminal is given agree.
    char32_t cp = Cp437CodePoint(static_cast<unsigned char>(code));
    char32_t decoded = length == 1   ? lead
                       : length == 2 ? ((lead & 0x1F) << 6) | (glyph[1] & 0x3F)
                                     : ((lead & 0x0F) << 12) | ((glyph[1] & 0x3F) << 6) |
                                           (glyph[2] & 0x3F);
    EXPECT_EQ(decoded, cp) << code;
  }
}

}  // namespace
}  // namespace qln
