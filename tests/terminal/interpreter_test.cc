/*
 * Feeds bytes to the terminal interpreter and checks what they leave on an in-memory screen, on a
 * recording speaker and in the interpreter's own state. Short inputs with one expected row, colour
 * and cursor are kept in a table, each run on a new Console. Two further tests give the same bytes
 * to two consoles in different portions and compare the results, since a sequence may be cut
 * anywhere between writes. The remaining tests look at tones, overwriting, blanking and windows,
 * which the table's columns cannot express.
 */
#include "terminal/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/control.h"
#include "tests/support/screen_window.h"

namespace qln {
namespace {

/// A 25-row screen, a recording speaker and an interpreter fresh from ResetTerminal.
struct Console {
  Screen screen;
  Speaker speaker;
  Terminal term;

  // The screen and speaker are set up first because ResetTerminal is handed both through Io().
  Console() {
    InitScreen(screen, 25, 80);
    speaker.mode = SpeakerMode::Record;
    ResetTerminal(term, Io());
  }
  // The tests read screen and speaker after a call, so the result has to refer to these members,
  // and it must not outlive the Console.
  TerminalIo Io() { return TerminalIo{screen, speaker}; }
  void Feed(std::string_view bytes) {
    // The cast keeps bytes above 0x7F, such as 0xC4, in the range 128 to 255 where char is signed.
    for (char c : bytes) InterpretCharacter(term, Io(), static_cast<std::uint8_t>(c));
  }
  /// The characters of a screen row without trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= screen.columns; ++col) text += static_cast<char>(CellAt(screen, col, row).ch);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// Only one row of the screen is checked, so an effect that spans several rows takes several cases
// with the same input and a different row, as the area cases do.
struct Case {
  const char* name;
  // A std::string can hold NUL bytes, which some counts need. Such inputs carry the s suffix,
  // because a plain literal would be cut at its first NUL.
  std::string input;
  int row;           ///< the row whose text is checked
  std::string text;  ///< that row without trailing blanks
  // The low four bits are the foreground, the next three the background and 0x80 is blink. From
  // the start value 7, bold gives 15, and reverse then swaps the halves to 0xF0.
  int attr;          ///< the current attribute afterwards
  int col, line;     ///< the cursor afterwards (window column and row)
  // No real attribute is negative, so -1 can mean unchecked; cases that leave the last value out
  // get it.
  int cellAttr = -1;  ///< the attribute of the row's first cell, when checked
};

using S = std::string;
using namespace std::string_literals;
// The row that the repeat code must draw when its count byte is the letter O, which is 79. It
// stands before kCases because that table copies it while being built.
const S k79Rule(79, '\xc4');

// A hex escape swallows every hex digit behind it, so literals are split where such a letter
// follows, as in "\x1f" "ab". Some results worked out: position 257 keeps its low 8 bits and gives
// 1, while 256 gives 0 and the cursor stays. The area bytes 2 and 3 are rows and columns, so rows
// 2 and 3 get three stars each. A pattern abc repeated 255 times would be 765 characters, but
// output stops at 255: three rows of 80, then 15 characters on row 4, leaving the cursor in column
// 16.
const std::vector<Case> kCases = {
    // Graphic rendition.
    {"bright yellow", "\e[1;33mX", 1, "X", 14, 2, 1, 14},
    {"reset and red", "\e[1;33m\e[0;31mX", 1, "X", 4, 2, 1, 4},
    {"blue background", "\e[0;31m\e[44mX", 1, "X", 0x14, 2, 1, 0x14},
    {"empty parameter resets", "\e[1;33m\e[mX", 1, "X", 7, 2, 1, 7},
    {"trailing semicolon resets", "\e[1;33;m", 1, "", 7, 1, 1},
    {"reverse swaps the halves", "\e[1;7m", 1, "", 0xF0, 1, 1},
    {"reverse off again", "\e[1;7m\e[27m", 1, "", 15, 1, 1},
    {"colour under reverse", "\e[7m\e[32m", 1, "", 0x20, 1, 1},
    {"underline, blink, intensity off", "\e[1;4;5m\e[22m", 1, "", 0x81, 1, 1},
    {"red underline, blink off", "\e[5;24m\e[25m", 1, "", 4, 1, 1},
    {"eleventh parameter lands in the tenth", "\e[1;31;32;33;34;35;36;37;30;31;32m", 1, "", 0x0A, 1, 1},
    // Sequences that end early or mean nothing.
    {"unknown final is text", "\e[5X", 1, "X", 7, 2, 1},
    {"ESC without [ is lost", "\eZ", 1, "Z", 7, 2, 1},
    {"quote in a number is a final", "\e[1\"", 1, "\"", 7, 2, 1},
    {"ESC abandons a sequence", "\e[1;3\e[32mX", 1, "X", 2, 2, 1, 2},
    {"quoted string ends at its quote", "\e[\"a;m\"pX", 1, "X", 7, 2, 1},
    {"apostrophe quotes too", "\e['x\"y'1pZ", 1, "Z", 7, 2, 1},
    {"ESC abandons a quoted string", "\e[\"abc\eQ", 1, "Q", 7, 2, 1},
    {"private marks are ignored", "\e[?1;33mX", 1, "X", 14, 2, 1, 14},
    {"ignored finals", "\e[5@\e[5P\e[6n\e[1p", 1, "", 7, 1, 1},
    // Cursor movement.
    {"position", "\e[10;20H", 10, "", 7, 20, 10},
    {"home", "\e[10;20H\e[H", 1, "", 7, 1, 1},
    {"zero counts as one", "\e[10;20H\e[0;0f", 1, "", 7, 1, 1},
    {"outside the window stays", "\e[10;20H\e[30;1H", 1, "", 7, 20, 10},
    {"low 8 bits of a position", "\e[257;3H", 1, "", 7, 3, 1},
    {"256 is position 0 and stays", "\e[2;2H\e[256;3H", 1, "", 7, 2, 2},
    {"numbers wrap at 65536", "\e[65537;3H", 1, "", 7, 3, 1},
    {"up stops at row 1", "\e[3;1H\e[5A", 1, "", 7, 1, 1},
    {"down stops at the last row", "\e[24;1H\e[5B", 1, "", 7, 1, 25},
    {"right and left", "\e[5C\e[2D\e[0C", 1, "", 7, 5, 1},
    {"left stops at column 1", "\e[3C\e[9D", 1, "", 7, 1, 1},
    {"right stops at the last column", "\e[200C", 1, "", 7, 80, 1},
    {"save and restore", "\e[5;7H\e[s\e[20;30Hxx\e[u", 20, S(29, ' ') + "xx", 7, 7, 5},
    {"restore before any save", "\e[5;5H\e[u", 1, "", 7, 5, 5},
    {"position report is restored", "\e[3;4R\e[u", 1, "", 7, 4, 3},
    // Erasing and lines.
    {"erase to end of screen", "abcdef\r\nxyz\e[1;3H\e[J", 1, "ab", 7, 3, 1},
    {"erase to end of screen, rows below", "abcdef\r\nxyz\e[1;3H\e[J", 2, "", 7, 3, 1},
    {"erase from start of screen", "abcdef\r\nxyz\e[2;2H\e[1J", 2, "  z", 7, 2, 2},
    {"erase from start, rows above", "abcdef\r\nxyz\e[2;2H\e[1J", 1, "", 7, 2, 2},
    {"erase screen keeps attribute", "\e[1;33mab\e[2J", 1, "", 14, 1, 1, 14},
    {"erase display with other values", "ab\e[3J", 1, "ab", 7, 3, 1},
    {"erase line to end", "abcdef\e[1;3H\e[K", 1, "ab", 7, 3, 1},
    {"erase line to the cursor", "abcdef\e[1;3H\e[1K", 1, "  cdef", 7, 3, 1},
    {"erase whole line", "abcdef\e[1;3H\e[2K", 1, "", 7, 3, 1},
    {"erase in the current attribute", "abc\e[44m\e[1;1H\e[K", 1, "", 0x17, 1, 1, 0x17},
    {"insert lines", "one\r\ntwo\e[1;2H\e[2L", 3, "one", 7, 2, 1},
    {"insert none", "one\e[0L", 1, "one", 7, 4, 1},
    {"delete lines", "one\r\ntwo\r\nthree\e[1;1H\e[2M", 1, "three", 7, 1, 1},
    {"delete none", "one\e[0M", 1, "one", 7, 4, 1},
    {"text mode resets", "\e[1;33mab\e[=3h", 1, "", 7, 1, 1},
    {"unknown mode does nothing", "ab\e[4l", 1, "ab", 7, 3, 1},
    // Control characters.
    {"tab from column 1", "\t", 1, "", 7, 9, 1},
    {"tab from column 9", "\t\t", 1, "", 7, 17, 1},
    {"tab from column 70", "\e[1;70H\t", 1, "", 7, 73, 1},
    {"tab from column 71", "\e[1;71H\t", 1, "", 7, 71, 1},
    {"backspace in column 1", "\b", 1, "", 7, 1, 1},
    {"backspace erases", "ab\b", 1, "a", 7, 2, 1},
    {"rubbing out a prompt", "Y?\b \b", 1, "Y", 7, 2, 1},
    {"form feed turns cyan", "\x16\x01\x1f" "ab\x0c", 1, "", 0x1B, 1, 1},
    {"other controls are glyphs", "\x01\x0b\x1a", 1, "\x01\x0b\x1a", 7, 4, 1},
    {"line end", "ab\r\ncd", 2, "cd", 7, 3, 2},
    {"line feed on the last row scrolls", "\e[25;1Hlast\r\n", 24, "last", 7, 1, 25},
    {"wrap at the last column", S(81, 'w'), 2, "w", 7, 2, 2},
    // AVATAR codes.
    {"attribute", "\x16\x01\x1e", 1, "", 0x1E, 1, 1},
    {"attribute byte may be ESC", "\x16\x01\x1bX", 1, "X", 0x1B, 2, 1, 0x1B},
    {"locate", "\x16\x08\x05\x0a", 1, "", 7, 10, 5},
    {"locate outside stays", "\e[2;2H\x16\x08\x1e\x05", 1, "", 7, 2, 2},
    {"blink", "\x16\x02", 1, "", 0x87, 1, 1},
    {"moves stop at the edges", "\x16\x03\x16\x05", 1, "", 7, 1, 1},
    {"moves stop at far edges", "\e[25;80H\x16\x04\x16\x06", 1, "", 7, 80, 25},
    {"moves", "\e[5;5H\x16\x03\x16\x05\x16\x05\x16\x04\x16\x04\x16\x06", 1, "", 7, 4, 6},
    {"clear to end of line", "abc\e[1;2H\x16\x07", 1, "a", 7, 2, 1},
    {"codes without effect", "\x16\x09\x16\x0a\x16\x0b\x16\x0c\x16\x0e", 1, "", 7, 1, 1},
    {"other byte ends the last sequence", "\e[32m\x16\x01\x07\x16mX", 1, "X", 2, 2, 1, 2},
    {"other byte is text", "\x16Q", 1, "Q", 7, 2, 1},
    {"second ^V is a glyph", "\x16\x16", 1, "\x16", 7, 2, 1},
    {"ESC after ^V starts a sequence", "\x16\e[1mX", 1, "X", 15, 2, 1, 15},
    {"area fills at the cursor", "\e[2;3H\x16\x0d\x1e*\x02\x03", 2, "  ***", 0x1E, 3, 2},
    {"area second line", "\e[2;3H\x16\x0d\x1e*\x02\x03", 3, "  ***", 0x1E, 3, 2},
    {"area below it untouched", "\e[2;3H\x16\x0d\x1e*\x02\x03", 4, "", 0x1E, 3, 2},
    {"area cut at the window", "\e[25;79H\x16\x0d\x07#\x05\x09", 25, S(78, ' ') + "##", 7, 79, 25},
    {"ESC abandons an area", "\x16\x0d\x1e\e[mX", 1, "X", 7, 2, 1},
    // Repeats and patterns.
    {"rule line", "\x19\xc4O", 1, k79Rule, 7, 80, 1},
    {"repeat nothing", "\x19 \x00" "A"s, 1, "A", 7, 2, 1},
    {"repeat ESC is a glyph", "\x19\e\x03", 1, "\x1b\x1b\x1b", 7, 4, 1},
    {"repeat line feed", "\x19\n\x03", 1, "", 7, 1, 4},
    {"repeat ^Y and ^V", "\x19\x19\x02\x19\x16\x01", 1, "\x19\x19\x16", 7, 4, 1},
    {"pattern", "\x16\x19\x02xy\x03", 1, "xyxyxy", 7, 7, 1},
    {"pattern through the interpreter", "\e[1m\x16\x19\x03\e[m\x02", 1, "", 7, 1, 1},
    {"pattern sequence acts each time", "\x16\x19\x03\e[C\x03", 1, "", 7, 4, 1},
    {"pattern of length 0", "\x16\x19\x00\x05Z"s, 1, "Z", 7, 2, 1},
    {"pattern bytes may be ESC", "\x16\x19\x01\e\x02[1mX", 1, "X", 15, 2, 1, 15},
    {"pattern within a pattern", "\x16\x19\x05\x16\x19\x01" "a\x02\x02", 1, "aaaa", 7, 5, 1},
    {"no third level of patterns",
     "\x16\x19\x09\x16\x19\x05\x16\x19\x01" "a\x02\x01\x01" "b", 1, "b", 7, 2, 1},
    {"pattern cut at 255", "\x16\x19\x03" "abc\xff", 4, "abcabcabcabcabc", 7, 16, 4},
    {"nested pattern", "\x16\x19\x06\x16\x19\x01z\x02-\x02", 1, "zz-zz-", 7, 7, 1},
    {"ESC abandons a pattern length", "\x16\x19\eZ", 1, "Z", 7, 2, 1},
    // Music writes nothing.
    {"music", "\e[MT120L8CDE\x0e" "A", 1, "A", 7, 2, 1},
    {"music ended by ^C", "\e[MC\x03" "A", 1, "A", 7, 2, 1},
    {"ESC abandons music", "\e[MCDE\eZ", 1, "Z", 7, 2, 1},
};

TEST(InterpreterTest, Table) {
  for (const Case& c : kCases) {
    // A new Console for each case keeps colours, saved positions and unfinished sequences from
    // reaching the next one.
    Console con;
    con.Feed(c.input);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(con.Row(c.row), c.text);
    EXPECT_EQ(con.screen.attr, c.attr);
    EXPECT_EQ(CursorColumn(con.screen), c.col);
    EXPECT_EQ(CursorRow(con.screen), c.line);
    if (c.cellAttr >= 0) {
      EXPECT_EQ(CellAt(con.screen, 1, c.row).attr, c.cellAttr);
    }
    // Each input has to end with its last sequence complete or abandoned; one that stops halfway
    // would fail here.
    EXPECT_EQ(con.term.state, TermState::Text);
  }
}

/// Everything the interpreter leaves behind that a later write could see.
void ExpectSameOutcome(Console& a, Console& b) {
  EXPECT_EQ(a.term.state, b.term.state);
  EXPECT_EQ(a.screen.attr, b.screen.attr);
  EXPECT_EQ(a.screen.cursorCol, b.screen.cursorCol);
  EXPECT_EQ(a.screen.cursorRow, b.screen.cursorRow);
  for (int row = 1; row <= a.screen.rows; ++row) EXPECT_EQ(a.Row(row), b.Row(row)) << "row " << row;
  EXPECT_EQ(a.speaker.events, b.speaker.events);
}

TEST(InterpreterTest, SequencesSplitAcrossWritesActAsOne) {
  // Each input is one kind of sequence with its parameters, most followed by a character that
  // shows whether the interpreter came back to plain text.
  const std::string inputs[] = {
      "\e[1;33mA",
      "\x19\xc4O",
      "\x16\x08\x05\x0a" "B",
      "\x16\x0d\x1e*\x02\x03",
      "\x16\x19\x02xy\x03",
      "\e[\"ab\"pC",
      "\e[MCD\x0e",
  };
  for (const std::string& in : inputs) {
    Console whole;
    whole.Feed(in);
    // Cuts run from 1 to size - 1, so neither part is empty: the three bytes of the rule line are
    // split after the first and after the second.
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      Console split;
      split.Feed(in.substr(0, cut));
      split.Feed(in.substr(cut));
      // PrintToString escapes the control bytes, which would otherwise act on the terminal that
      // shows the failure.
      SCOPED_TRACE(testing::Message() << "cut " << cut << " of " << testing::PrintToString(in));
      ExpectSameOutcome(whole, split);
    }
  }
}

/// Every cell, the scrolled-off rows, window, cursor and the interpreter's whole state.
void ExpectSameScreenAndState(const Console& a, const Console& b) {
  auto same = [](const Cell& x, const Cell& y) { return x.ch == y.ch && x.attr == y.attr; };
  // This form of std::equal takes its length from a alone, so b must have at least as many cells.
  // Both screens come from the same InitScreen call in Console.
  EXPECT_TRUE(std::equal(a.screen.cells.begin(), a.screen.cells.end(), b.screen.cells.begin(), same));
  // An ASSERT, since the loop below indexes b by a's size. It leaves only this function, not the
  // test that called it.
  ASSERT_EQ(a.screen.scrolledOff.size(), b.screen.scrolledOff.size());
  for (std::size_t i = 0; i < a.screen.scrolledOff.size(); ++i) {
    EXPECT_TRUE(std::equal(a.screen.scrolledOff[i].begin(), a.screen.scrolledOff[i].end(),
                           b.screen.scrolledOff[i].begin(), same))
        << "scrolled-off row " << i;
  }
  EXPECT_EQ(a.screen.columns, b.screen.columns);
  EXPECT_EQ(a.screen.winLeft, b.screen.winLeft);
  EXPECT_EQ(a.screen.winTop, b.screen.winTop);
  EXPECT_EQ(a.screen.winRight, b.screen.winRight);
  EXPECT_EQ(a.screen.winBottom, b.screen.winBottom);
  EXPECT_EQ(a.screen.cursorCol, b.screen.cursorCol);
  EXPECT_EQ(a.screen.cursorRow, b.screen.cursorRow);
  EXPECT_EQ(a.screen.attr, b.screen.attr);
  EXPECT_EQ(a.term.state, b.term.state);
  EXPECT_TRUE(std::equal(std::begin(a.term.params), std::end(a.term.params), std::begin(b.term.params)));
  EXPECT_EQ(a.term.paramCount, b.term.paramCount);
  EXPECT_EQ(a.term.buffer.view(), b.term.buffer.view());
  EXPECT_EQ(a.term.reverse, b.term.reverse);
  EXPECT_EQ(a.term.savedCol, b.term.savedCol);
  EXPECT_EQ(a.term.savedRow, b.term.savedRow);
  EXPECT_EQ(a.term.music.defaultLength, b.term.music.defaultLength);
  EXPECT_EQ(a.term.music.tempo, b.term.music.tempo);
  EXPECT_EQ(a.term.music.octave, b.term.music.octave);
  EXPECT_EQ(a.speaker.events, b.speaker.events);
  EXPECT_EQ(a.speaker.currentHz, b.speaker.currentHz);
}

// Random byte streams, rich in the bytes that start and shape sequences, fed as runs of text of
// random lengths and fed one character at a time, leave the same screen and the same state.
TEST(InterpreterTest, RunsOfTextActAsCharacterByCharacter) {
  const std::string shaping = "\x1b\x16\x19[;0123456789\"'=?MmHJKABCDsuf\x01\x02\x03\x07\x08\t\n\x0c\r\x0e \xc4";
  // The fixed seed gives the same engine numbers on every run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 300), coin(0, 1);
  for (int round = 0; round < 2000; ++round) {
    std::string input(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : input) {
      // About half the bytes come from shaping, as evenly random bytes would rarely form a whole
      // sequence. The remainder keeps the index inside its 43 characters: 200 gives 28.
      c = coin(random) != 0 ? shaping[static_cast<std::size_t>(byte(random)) % shaping.size()]
                            : static_cast<char>(byte(random));
    }
    Console single;
    single.Feed(input);
    Console runs;
    for (std::size_t at = 0; at < input.size();) {
      // Takes 0 to 39 bytes, but no more than are left. A draw of 0 passes an empty run, which
      // must change nothing; the loop then draws again.
      const std::size_t take = std::min<std::size_t>(input.size() - at, static_cast<std::size_t>(byte(random) % 40));
      InterpretText(runs.term, runs.Io(), std::string_view(input).substr(at, take));
      at += take;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << testing::PrintToString(input));
    ExpectSameScreenAndState(single, runs);
    // Stops at the first round that differs, so that its trace is not buried under later ones.
    if (testing::Test::HasFailure()) break;
  }
}

TEST(InterpreterTest, ColourSplitOverTwoWrites) {
  Console con;
  con.Feed("\e[1;3");
  // The 3 may still grow, so the number stays open between the writes. The next 3 makes it 33,
  // yellow, and with the 1 for bright the attribute is 14.
  EXPECT_EQ(con.term.state, TermState::Number);
  con.Feed("3mX");
  EXPECT_EQ(CellAt(con.screen, 1, 1).attr, 14);
}

TEST(InterpreterTest, BellSoundsThreeTonesOrRingsTheTerminal) {
  Console con;
  con.Feed("\a");
  EXPECT_EQ(con.speaker.events, (std::vector<ToneEvent>{{600, 40}, {800, 40}, {1000, 40}}));
  EXPECT_EQ(con.speaker.currentHz, 0);
  EXPECT_EQ(con.Row(1), "");

  Console quiet;
  quiet.speaker.mode = SpeakerMode::Silent;
  // One bell comes from the first byte and two from the repeat code with count 2, hence three
  // pending.
  quiet.Feed("\a\x19\x07\x02");
  EXPECT_EQ(quiet.speaker.pendingBells, 3);
  EXPECT_EQ(quiet.Row(1), "");
}

TEST(InterpreterTest, MusicStringGoesToThePlayerWithItsSettings) {
  Console con;
  con.Feed("\e[MT120L8CDE\x0e");
  // At tempo 120 a quarter note lasts 500 ms and an eighth 250. Seven eighths of that sound,
  // 218.75 rounded to 219, and the other 31 ms are silence.
  EXPECT_EQ(con.speaker.events, (std::vector<ToneEvent>{{523, 219}, {0, 31}, {587, 219}, {0, 31},
                                                        {659, 219}, {0, 31}}));
  EXPECT_EQ(con.term.music.defaultLength, 8);
  EXPECT_EQ(con.Row(1), "");
}

TEST(InterpreterTest, ProgramStatusLineOverwritesTheFirstRow) {
  Console con;
  con.Feed("line one\r\nline two\r\n");
  con.Feed("\e[1;1H" "Reading C:\\NET\\123.MSG");
  // The new text is two characters shorter than the old one, and its four trailing blanks cover
  // the rest. Without them the row would end in a stray SG.
  con.Feed("\e[1;1H" "Reading C:\\NET\\7.MSG    ");
  EXPECT_EQ(con.Row(1), "Reading C:\\NET\\7.MSG");
  EXPECT_EQ(con.Row(2), "line two");
}

TEST(InterpreterTest, BlankRectangleIgnoresEmptyAndOffScreenRectangles) {
  Console con;
  con.Feed("abcdef\r\nabcdef\e[1;3H");
  // A colour unlike the one the text was written in, to show that blanked cells take the current
  // attribute.
  con.screen.attr = 0x70;
  BlankRectangle(con.Io(), 3, 1, 2, 2);   // empty
  BlankRectangle(con.Io(), 2, 0, 3, 2);   // above the screen
  BlankRectangle(con.Io(), 79, 1, 81, 1); // beyond the last column
  EXPECT_EQ(con.Row(1), "abcdef");
  // Columns 2 to 3 of rows 1 to 2, both ends included. The cursor must stay at column 3, row 1,
  // where the input left it.
  BlankRectangle(con.Io(), 2, 1, 3, 2);
  EXPECT_EQ(con.Row(1), "a  def");
  EXPECT_EQ(con.Row(2), "a  def");
  EXPECT_EQ(CellAt(con.screen, 2, 2).attr, 0x70);
  EXPECT_EQ(CursorColumn(con.screen), 3);
  EXPECT_EQ(CursorRow(con.screen), 1);
}

TEST(InterpreterTest, CommandsWorkInWindowCoordinates) {
  Console con;
  // The window is 20 columns by 5 rows, so window column 1, row 1 is screen column 11, row 6.
  SetWindow(con.screen, 11, 6, 30, 10);
  // Window position row 2, column 3 is screen column 13, row 7. After ab and one step left the
  // cursor is on the b in column 14, and erasing to the cursor stops just before it, so only the a
  // goes.
  con.Feed("\e[2;3Hab\e[D\e[1K");
  EXPECT_EQ(CellAt(con.screen, 13, 7).ch, ' ');
  EXPECT_EQ(CellAt(con.screen, 14, 7).ch, 'b');
  // Both moves run past the window and stop at its edges: row 5, and window column 20, which is
  // screen column 11 + 20 - 1 = 30.
  con.Feed("\e[5;1H\e[B\e[99C");
  EXPECT_EQ(CursorRow(con.screen), 5);
  EXPECT_EQ(CursorColumn(con.screen), 20);
  EXPECT_EQ(con.screen.cursorCol, 30);
  con.Feed("\e[1;1H\e[2J");
  EXPECT_EQ(con.screen.cursorCol, 11);
  EXPECT_EQ(con.screen.cursorRow, 6);
}

}  // namespace
}  // namespace qln
