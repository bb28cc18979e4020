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

/// A UTF-8 text checked one byte at a time, for a file read in pieces: whether the whole decodes
/// as UTF-8 (no overlong form, surrogate or code beyond U+10FFFF, no sequence cut off) and holds
/// a character beyond ASCII.
struct Utf8Check {
  int pending = 0;           ///< continuation bytes the sequence begun still needs
  char32_t sofar = 0;        ///< the code point so far
  char32_t least = 0;        ///< the least code point the sequence's length may encode
  bool valid = true;         ///< every byte so far fits
  bool beyondAscii = false;  ///< a sequence of two or more bytes was seen
};
/// Takes the next byte of the text.
void Utf8CheckByte(Utf8Check& c, unsigned char b);
/// Whether the text checked is UTF-8 beyond ASCII: valid, ended, with a sequence beyond ASCII.
bool IsUtf8BeyondAscii(const Utf8Check& c);
/// A UTF-8 text in the font's code page: ASCII as it is, every other character as the code that
/// the code page shows it by, "?" for one it lacks (and for a byte that is no UTF-8).
std::string Utf8ToCodePage(const FontGlyphs& f, std::string_view utf8);
/// The identifier and level of the font's code page as the CHRS kludge names a character set:
/// "CP437 2".
std::string CharsetKludgeText(const FontGlyphs& f);

}  // namespace qln
