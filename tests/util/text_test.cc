/*
 * Checks padding, capitals, cutting from the end and the word functions, mostly through tables of
 * literal inputs. Two rules run through the cases: a text holds at most 255 characters, and
 * positions count from 1, with 0 meaning that there is no such word. ExtractWords relies on
 * WordPosition for both ends of its cut, so the position cases also bear on the extraction cases.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text_ends.h"

namespace qln {
namespace {

TEST(Padding, FillsToWidthAndNeverShortens) {
  struct Case { const char* in; int width; const char* left; const char* right; };
  const Case cases[] = {
      {"42", 5, "   42", "42   "},
      {"42", 0, "42", "42"},
      {"1234567", 5, "1234567", "1234567"},
      {"", 3, "   ", "   "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadLeft(c.in, c.width).str(), c.left) << c.in << " / " << c.width;
    EXPECT_EQ(PadRight(c.in, c.width).str(), c.right) << c.in << " / " << c.width;
  }
}

TEST(Padding, KeepsTheFirst255Characters) {
  std::string long250(250, 'x');
  Text left = PadLeft(long250, 255);
  EXPECT_EQ(left.size(), 255u);
  EXPECT_EQ(left.view().substr(0, 5), "     ");
  // The text is cut to 255 characters before its size is compared with the width, so no blank is
  // added.
  std::string tooLong(300, 'y');
  EXPECT_EQ(PadRight(tooLong, 10).str(), std::string(255, 'y'));
}

TEST(UpperCase, OnlyLettersAToZ) {
  // The bytes '`' and '{' lie just outside a to z and '@' just before A, so a range wrong by one
  // would show here.
  EXPECT_EQ(UpperCase("abc Zx\x84{`@").str(), "ABC ZX\x84{`@");
}

TEST(LastChars, CutsFromTheEnd) {
  EXPECT_EQ(LastChars("NETMAIL", 3).str(), "AIL");
  EXPECT_EQ(LastChars("ab", 5).str(), "ab");
  EXPECT_EQ(LastChars("ab", 0).str(), "");
}

TEST(Words, CountAndPosition) {
  struct Case { const char* text; int count; };
  // Only a space separates words: a tab or a CR is an ordinary character of a word.
  const Case counts[] = {
      {"", 0}, {"   ", 0}, {"  a  bb c ", 3}, {"a\tb", 1}, {"a\rb c", 2}, {"x", 1},
  };
  for (const Case& c : counts) EXPECT_EQ(WordCount(c.text), c.count) << c.text;

  struct Pos { const char* text; int n, start, pos; };
  const Pos positions[] = {
      {"  a  bb c ", 1, 1, 3},
      {"  a  bb c ", 2, 1, 6},
      {"  a  bb c ", 3, 1, 9},
      {"  a  bb c ", 4, 1, 0},
      {"abc def", 1, 2, 2},   // the rest of "abc" is a word
      {"abc def", 2, 2, 5},
      {"abc def", 1, 4, 5},   // starting on a blank
      {"abc def", 1, 7, 7},
      {"abc def", 1, 8, 0},   // beyond the last character
      {"abc def", 0, 1, 0},
      {"", 1, 1, 0},
  };
  for (const Pos& p : positions)
    EXPECT_EQ(WordPosition(p.text, p.n, p.start), p.pos) << p.text << " n=" << p.n << " start=" << p.start;
}

TEST(Words, ExtractKeepsInnerBlanksAndTrailingBlanksOfTheLastWord) {
  struct Case { const char* text; int first, count; const char* out; };
  // The cut ends before the blanks that precede the next word; without a next word it runs to the
  // end, trailing blanks included. With count 255 the number of the next word, 256, wraps to 0 in
  // 8 bits, which WordPosition never finds, so everything from the first wanted word on is kept.
  const Case cases[] = {
      {"one  two three", 2, 1, "two"},
      {"one  two three", 1, 2, "one  two"},
      {"one  two three", 2, 2, "two three"},
      {"one  two three ", 3, 1, "three "},
      {"one two  ", 2, 1, "two  "},
      {"  one   two", 1, 1, "one"},
      {"one", 2, 1, ""},
      {"one", 1, 0, ""},
      {"one", 0, 1, ""},
      {"", 1, 1, ""},
      {"cmd a b  c ", 2, 255, "a b  c "},  // all words from the second on
      {"   ", 2, 255, ""},                 // a blank line has no second word
      {"cmd", 2, 255, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractWords(c.text, c.first, c.count).str(), c.out)
        << c.text << " f=" << c.first << " k=" << c.count;
}

TEST(Words, SeeOnlyTheStoredTextOf255Characters) {
  // Word 129 would start at position 257: beyond what a text can hold.
  std::string pairs;
  // Makes 260 characters with word k at position 2k - 1. Word 128 thus sits at 255, the last
  // stored character, and the blank behind it is cut off.
  for (int i = 0; i < 130; ++i) pairs += "a ";
  EXPECT_EQ(WordCount(pairs), 128);
  EXPECT_EQ(WordPosition(pairs, 128, 1), 255);
  EXPECT_EQ(ExtractWords(pairs, 128, 1).str(), "a");
}

}  // namespace
}  // namespace qln
