// The code page the display draws character codes 128 to 255 in: code page 437 built in, any
// other as the host's converter (iconv) gives it. Only what is drawn changes; the bytes of the
// screen model, the report files and every other file stay as they are.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qln {

/// The glyphs a screen's font shows: code page 437's below 128 (its glyphs for the control
/// codes included), the code page's own from 128 to 255.
struct FontGlyphs {
  int codePage = 437;                               ///< 437: the built-in glyphs, the rest unused
  std::array<char32_t, 128> high{};                 ///< code points of codes 128 to 255
  std::array<std::array<char, 5>, 128> highUtf8{};  ///< the same in UTF-8, NUL-terminated
};

/// Fills f with code page n: 437 built in, any other from the host's converter for "CP<n>"
/// (codes it does not map show U+FFFD). False, with f left at 437, when the host has none.
bool LoadCodePage(FontGlyphs& f, int n);
/// The code point the font shows for code c.
char32_t GlyphCodePoint(const FontGlyphs& f, unsigned char c);
/// The UTF-8 glyph the font shows for code c.
const char* GlyphUtf8(const FontGlyphs& f, unsigned char c);
/// Text as the files hold it, in UTF-8: codes below 128 as they are (a control code stays that
/// code, not its glyph), codes 128 to 255 as the font's code page has them.
std::string TextToUtf8(const FontGlyphs& f, std::string_view text);

}  // namespace qln
