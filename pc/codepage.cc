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

void Utf8CheckByte(Utf8Check& c, unsigned char b) {
  if (!c.valid) return;
  if (c.pending > 0) {
    if ((b & 0xC0) != 0x80) {
      c.valid = false;
      return;
    }
    c.sofar = c.sofar << 6 | (b & 0x3F);
    if (--c.pending == 0 &&
        (c.sofar < c.least || c.sofar > 0x10FFFF || (c.sofar >= 0xD800 && c.sofar <= 0xDFFF)))
      c.valid = false;
    return;
  }
  if (b < 0x80) return;
  c.beyondAscii = true;
  if ((b & 0xE0) == 0xC0) {
    c.pending = 1, c.sofar = b & 0x1F, c.least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c.pending = 2, c.sofar = b & 0x0F, c.least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c.pending = 3, c.sofar = b & 0x07, c.least = 0x10000;
  } else {
    c.valid = false;
  }
}

bool IsUtf8BeyondAscii(const Utf8Check& c) { return c.valid && c.pending == 0 && c.beyondAscii; }

std::string Utf8ToCodePage(const FontGlyphs& f, std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // One character: its bytes checked as a text of their own.
    Utf8Check c;
    std::size_t n = 0;
    do {
      Utf8CheckByte(c, static_cast<unsigned char>(utf8[i + n]));
      ++n;
    } while (c.valid && c.pending > 0 && i + n < utf8.size());
    if (!IsUtf8BeyondAscii(c)) {
      out += '?';
      ++i;  // a stray byte is one unknown character; the next may begin a sequence
      continue;
    }
    i += n;
    char code = '?';
    for (int k = 128; k < 256 && c.sofar != kNoGlyph; ++k)
      if (GlyphCodePoint(f, static_cast<unsigned char>(k)) == c.sofar) {
        code = static_cast<char>(k);
        break;
      }
    out += code;
  }
  return out;
}

std::string CharsetKludgeText(const FontGlyphs& f) {
  return "CP" + std::to_string(f.codePage) + " 2";
}

}  // namespace qln
