// The display's code pages: code page 437 built in, others from the host's converter, the
// control-code glyphs always code page 437's.
#include "pc/codepage.h"

#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

namespace qln {
namespace {

TEST(CodePage, CodesAbove127FollowTheCodePageAndTheRestStayCodePage437s) {
  struct Case {
    int codePage;
    unsigned char code;
    char32_t shown;
  } cases[] = {
      {437, 0x80, U'Ç'},       {437, 0x01, U'☺'},  {437, 0xC4, U'─'},
      {866, 0x80, U'А'},       {866, 0xAF, U'п'},  {866, 0xE0, U'р'},
      {866, 0xC4, U'─'},       {866, 0x01, U'☺'},  {866, 0x1A, U'→'},
      {866, 0x7F, U'⌂'},       {866, 'A', U'A'},   {850, 0xD0, U'ð'},
      {850, 0x82, U'é'},       {1251, 0xC0, U'А'}, {1251, 0xFF, U'я'},
      {1251, 0x98, U'\uFFFD'},  // no character at that code
  };
  for (const Case& c : cases) {
    FontGlyphs f;
    ASSERT_TRUE(LoadCodePage(f, c.codePage)) << c.codePage << " is not known to the host";
    EXPECT_EQ(GlyphCodePoint(f, c.code), c.shown) << c.codePage << " code " << int(c.code);
  }
  FontGlyphs f;
  ASSERT_TRUE(LoadCodePage(f, 866));
  EXPECT_EQ(std::string(GlyphUtf8(f, 0x88)), "И");
  EXPECT_EQ(std::string(GlyphUtf8(f, 0x02)), "☻");
}

// Text of the files in UTF-8: the control codes stay codes (the JSON document escapes them), only
// codes 128 to 255 change, by the code page.
TEST(CodePage, TextToUtf8KeepsCodesBelow128AndConvertsTheRest) {
  FontGlyphs f;
  EXPECT_EQ(TextToUtf8(f, "M\x81ller\x01\t\x7f B\xe1r"), "M\u00fcller\x01\t\x7f B\u00dfr");
  ASSERT_TRUE(LoadCodePage(f, 866));
  EXPECT_EQ(TextToUtf8(f, "\x8f\xa0\xe8\xa0 2:5020/1"), "\u041f\u0430\u0448\u0430 2:5020/1");
  EXPECT_EQ(TextToUtf8(f, ""), "");
}

TEST(CodePage, OneTheHostDoesNotKnowLeavesCodePage437) {
  FontGlyphs f;
  ASSERT_TRUE(LoadCodePage(f, 866));
  EXPECT_FALSE(LoadCodePage(f, 99999));
  EXPECT_EQ(f.codePage, 437);
  EXPECT_EQ(GlyphCodePoint(f, 0x80), U'Ç');
  EXPECT_FALSE(LoadCodePage(f, -5));
}

// Every code the host's converter maps for a code page that holds letters back for a combining
// mark (1255, 1258) is drawn as that letter: each code converted followed by a blank, which
// releases what was held, is the oracle.
TEST(CodePage, LettersHeldBackForACombiningMarkAreDrawn) {
  struct Case {
    int codePage;
    unsigned char code;
    char32_t shown;
  } known[] = {
      {1255, 0xE0, U'\u05D0'}, {1255, 0xFA, U'\u05EA'}, {1255, 0xD4, U'\u05F0'},
      {1258, 0xC3, U'\u0102'}, {1258, 0x41, U'A'},      {1258, 0xE2, U'\u00E2'},
  };
  for (const Case& c : known) {
    FontGlyphs f;
    ASSERT_TRUE(LoadCodePage(f, c.codePage)) << c.codePage << " is not known to the host";
    EXPECT_EQ(GlyphCodePoint(f, c.code), c.shown) << c.codePage << " code " << int(c.code);
  }
  for (int page : {1255, 1258}) {
    SCOPED_TRACE(page);
    FontGlyphs f;
    ASSERT_TRUE(LoadCodePage(f, page));
    iconv_t cd = iconv_open("UTF-32LE", ("CP" + std::to_string(page)).c_str());
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int drawn = 0;
    for (int c = 128; c < 256; ++c) {
      char in[2] = {static_cast<char>(c), ' '};
      char32_t out[4] = {};
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      std::size_t inLeft = 2, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool mapped =
          iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
          sizeof out - outLeft == 8 && out[1] == U' ' && out[0] >= 0xA0;
      if (!mapped) continue;
      EXPECT_EQ(GlyphCodePoint(f, static_cast<unsigned char>(c)), out[0]) << "code " << c;
      ++drawn;
    }
    iconv_close(cd);
    EXPECT_GT(drawn, 100);  // the letters of the page, not a few stray signs
  }
}

// A text is UTF-8 beyond ASCII only when it decodes whole and holds a character beyond ASCII.
TEST(CodePage, Utf8IsRecognisedOnlyWhenItDecodesWholeBeyondAscii) {
  struct Case {
    std::string text;
    bool utf8;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F", true},             // Grüß
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},  // € and a four-byte character
      {"plain ASCII", false},                   // nothing beyond ASCII
      {"", false},
      {"Gr\x81\xE1", false},        // code page 437 bytes
      {"\xC3", false},              // cut off at the end
      {"\xC3x", false},             // cut off by a character
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xBF", false},              // a continuation byte alone
  };
  for (const Case& c : cases) {
    Utf8Check check;
    for (char b : c.text) Utf8CheckByte(check, static_cast<unsigned char>(b));
    EXPECT_EQ(IsUtf8BeyondAscii(check), c.utf8) << c.text;
  }
}

// Each character becomes the code its code page shows it by; one the page lacks, or a byte that
// is no UTF-8, becomes "?". The CHRS kludge names the page at level 2.
TEST(CodePage, Utf8TextIsConvertedToTheCodePageWithAQuestionMarkForWhatItLacks) {
  struct Case {
    int codePage;
    std::string utf8;
    std::string converted;
  } cases[] = {
      {437, "Gr\xC3\xBC\xC3\x9F Gott", "Gr\x81\xE1 Gott"},
      {437, "\xE2\x94\x80\xE2\x94\x82", "\xC4\xB3"},  // box drawing ─│
      {437, "5 \xE2\x82\xAC", "5 ?"},                 // no euro sign in 437
      {437, "\xF0\x9F\x98\x80!", "?!"},
      {437,
       "a\xFF" "b\xC3", "a?b?"},
      {437, "\xEF\xBF\xBD", "?"},                         // U+FFFD is no character of a page
      {850, "\xC3\xB0\xC3\xA9", "\xD0\x82"},              // ðé
      {866, "\xD0\x9F\xD1\x80\xD0\xB8", "\x8F\xE0\xA8"},  // При
      {1252, "5 \xE2\x82\xAC", "5 \x80"},
  };
  for (const Case& c : cases) {
    FontGlyphs f;
    ASSERT_TRUE(LoadCodePage(f, c.codePage)) << c.codePage << " is not known to the host";
    EXPECT_EQ(Utf8ToCodePage(f, c.utf8), c.converted) << c.codePage << " " << c.utf8;
  }
  FontGlyphs f;
  EXPECT_EQ(CharsetKludgeText(f), "CP437 2");
  ASSERT_TRUE(LoadCodePage(f, 866));
  EXPECT_EQ(CharsetKludgeText(f), "CP866 2");
}

}  // namespace
}  // namespace qln
