// Console output through the terminal interpreter, the listing pause and the closing banner.
#pragma once

#include <cstdint>
#include <string_view>

namespace qln {

struct Run;

/// Pager counters.
struct Pager {
  std::uint16_t pageCounter = 0;  ///< screen lines counted since the last pause
  std::uint16_t pageLength = 24;  ///< the count at which the next pause comes
};

/// A pending termination signal ends the run through the exit path (status 128 + the signal).
void EndOnPendingSignal();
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
/// Starts the count of screen lines: the first pause comes after ScreenRows - 3 lines.
void StartPaging(Run& run);
/// Counts one screen line and pauses with "Continue Y/n ?" after each screenful.
void PageLine(Run& run);
/// Ends the report: product line, last lines of the report files, or the final key prompt.
void ClosingBanner(Run& run);

}  // namespace qln
