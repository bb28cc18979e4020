// The caret form of a control character: how a text that other systems wrote is shown so that
// no control sequence hidden in it reaches a terminal.
#pragma once

#include <string_view>

namespace qln {

/// A control character: below 32, or 127.
inline bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

/// The two characters that stand for a control character.
struct CaretPair {
  char bytes[2];
  std::string_view view() const { return {bytes, 2}; }
};

/// The caret form of control character c: ^A for 1, ^[ for escape, ^? for 127.
inline CaretPair CaretForm(char c) { return {{'^', static_cast<char>(c == 127 ? '?' : c + 64)}}; }

}  // namespace qln
