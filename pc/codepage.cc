// Code pages from the host's converter: each code from 128 to 255 converted alone to UTF-32, the
// converter flushed after each.
#include "pc/codepage.h"

#include <iconv.h>

#include <string>

#include "pc/cp437.h"

namespace qln {

namespace {

constexpr char32_t kNoGlyph = 0xFFFD;

/// The code point as UTF-8, NUL-terminated.
std::array<char, 5> Utf8Of(char32_t cp) {
  std::array<char, 5> out{};
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

/// One code through the converter, flushed after it: a converter that holds a letter back in
/// case a combining mark follows (code pages 1255 and 1258) gives it out then. kNoGlyph when it
/// maps the code to nothing, to more than one character, or to a control character.
char32_t ConvertOne(iconv_t cd, unsigned char code) {
  char in[1] = {static_cast<char>(code)};
  unsigned char out[16] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh conversion state for every code
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0 ||
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      sizeof out - outLeft != 4)
    return kNoGlyph;
  char32_t cp = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? kNoGlyph : cp;
}

}  // namespace

bool LoadCodePage(FontGlyphs& f, int n) {
  f = FontGlyphs{};
  if (n == 437) return true;
  if (n <= 0) return false;
  const std::string name = "CP" + std::to_string(n);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int c = 128; c < 256; ++c) {
    char32_t cp = ConvertOne(cd, static_cast<unsigned char>(c));
    f.high[c - 128] = cp;
    f.highUtf8[c - 128] = Utf8Of(cp);
  }
  iconv_close(cd);
  f.codePage = n;
  return true;
}

char32_t GlyphCodePoint(const FontGlyphs& f, unsigned char c) {
  return c < 128 || f.codePage == 437 ? Cp437CodePoint(c) : f.high[c - 128];
}

const char* GlyphUtf8(const FontGlyphs& f, unsigned char c) {
  return c < 128 || f.codePage == 437 ? Cp437Glyph(c) : f.highUtf8[c - 128].data();
}

std::string TextToUtf8(const FontGlyphs& f, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) out += c;
    else out += GlyphUtf8(f, code);
  }
  return out;
}

}  // namespace qln
