// Code page 437 as Unicode: the glyph the PC shows for each of the 256 character codes.
#pragma once

namespace qln {

/// The Unicode code point of the glyph a PC shows for a code page 437 character (0 as a blank).
char32_t Cp437CodePoint(unsigned char c);
/// The UTF-8 glyph of a code page 437 character.
const char* Cp437Glyph(unsigned char c);

}  // namespace qln
