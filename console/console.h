// Console output through the terminal interpreter, the listing pause and the closing banner.
#pragma once

#include <cstdint>
#include <string_view>

namespace qln {

struct Run;

/// Pager counters.
struct Pager {
  std::uint16_t pageCounter = 0;
  std::uint16_t pageLength = 24;
};

/// Each character of the text through the interpreter.
void ConsoleWrite(Run& run, std::string_view text);
/// The text and CR LF within 255 characters.
void ConsoleWriteLine(Run& run, std::string_view text);
/// CR LF straight to the screen.
void ScreenNewLine(Run& run);
/// An empty line to .ASC, to .ANS, then ScreenNewLine.
void WriteBlankLine(Run& run);
/// Text straight to the screen, not through the interpreter (the "Msg Created" line).
void ScreenWriteDirect(Run& run, std::string_view text);
void StartPaging(Run& run);
void PageLine(Run& run);
void ClosingBanner(Run& run);
/// Waits for one key press; its character.
int WaitForKey(Run& run);

}  // namespace qln
