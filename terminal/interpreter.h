// The terminal interpreter: ANSI escape sequences and AVATAR codes carried out on the screen
// model, one character at a time, with its state kept between writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/screen.h"
#include "pc/speaker.h"
#include "terminal/music.h"
#include "util/text.h"

namespace qln {

/// What the interpreter waits for next.
enum class TermState : std::uint8_t {
  Text, Escape, SequenceStart, Parameters, Number, QuotedString, Music,
  AvatarCommand, AvatarAttribute, AvatarLocate, AvatarArea, PatternLength, Pattern, Repeat,
};

/// The interpreter's state, kept for the whole run.
struct Terminal {
  TermState state = TermState::Text;  ///< the state the next character is read in
  std::uint16_t params[11] = {};  ///< parameters 1 to 10
  std::uint16_t paramCount = 1;
  Text buffer;  ///< quoted string, music string, repeated character or pattern
  std::uint8_t quote = 0;  ///< the quote that opened the current quoted string
  bool reverse = false;  ///< reverse video: the stored attribute has its halves exchanged
  std::uint16_t savedCol = 0, savedRow = 0;  ///< the saved cursor position; 0, 0 before a save
  std::uint8_t avatarArgs[4] = {};  ///< ^V ^M arguments collected so far
  std::uint8_t patternDepth = 0;    ///< ^V ^Y expansions under way, one inside the other
  MusicSettings music;
};

/// The screen and speaker the interpreter works on.
struct TerminalIo {
  Screen& screen;    ///< the text screen written to
  Speaker& speaker;  ///< bell and music
};

/// Start state: Text, parameters 0, reverse off, nothing saved.
void ResetTerminal(Terminal& t, TerminalIo io);
void InterpretCharacter(Terminal& t, TerminalIo io, std::uint8_t c);
/// Feeds a run of text, exactly as InterpretCharacter on each character in turn would; a run of
/// characters that are written as they stand goes to the screen without the state table.
void InterpretText(Terminal& t, TerminalIo io, std::string_view text);

}  // namespace qln
