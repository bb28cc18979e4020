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
  int fd = 0;                            ///< standard input for Terminal and Stream
  std::string fed;                       ///< the keys of a Fed keyboard, used up front to back
  bool ended = false;  ///< input has ended: every further press is a key that is not N
};

/// Takes a terminal keyboard: no echo and no line editing (typed keys wait for a prompt). The
/// display starts and ends the keyboard with itself.
void StartKeyboard(Keyboard& k);
/// Gives the keyboard's terminal its settings back; nothing when none were changed.
void EndKeyboard();
/// Gives the keyboard's terminal its settings back for a while (the process stops).
void SuspendKeyboard();
/// Takes the keyboard's terminal again after SuspendKeyboard or a stop from outside.
void ResumeKeyboard();
/// What ReadKeyPress gives when a job-control signal came during the wait: no key was read.
constexpr int kJobSignalKey = -2;
/// One key press from the keyboard's source; -1 when a signal arrived during the wait,
/// kJobSignalKey for a job-control signal. The prompts read keys through the display (ReadKey),
/// which brings the screen up to date first.
int ReadKeyPress(Keyboard& k);

}  // namespace qln
