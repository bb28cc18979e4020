// The display's code pages: code page 437 built in, others from the host's converter, the
// control-code glyphs always code page 437's.
#include "pc/codepage.h"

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

TEST(CodePage, OneTheHostDoesNotKnowLeavesCodePage437) {
  FontGlyphs f;
  ASSERT_TRUE(LoadCodePage(f, 866));
  EXPECT_FALSE(LoadCodePage(f, 99999));
  EXPECT_EQ(f.codePage, 437);
  EXPECT_EQ(GlyphCodePoint(f, 0x80), U'Ç');
  EXPECT_FALSE(LoadCodePage(f, -5));
}

}  // namespace
}  // namespace qln
