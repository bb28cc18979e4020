// Key presses for the two prompts: from a terminal one key without echo (a function key's whole
// sequence is one press), from other input one byte a press, fed bytes in tests.
#pragma once

#include <string>

namespace qln {

/// Where key presses come from: a terminal, other input, or bytes fed by a test.
enum class KeySource { Terminal, Stream, Fed };

/// The keyboard of the two prompts.
struct Keyboard {
  KeySource source = KeySource::Stream;  ///< where presses come from
  int fd = 0;          ///< standard input for Terminal and Stream
  std::string fed;     ///< the keys of a Fed keyboard, used up front to back
  bool ended = false;  ///< input has ended: every further press is a key that is not N
};

}  // namespace qln
