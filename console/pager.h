// The listing pause after every screenful, the closing banner with the last lines of the report
// files, and the key prompts.
#pragma once

#include <cstdint>

namespace qln {

struct Console;

/// The count of screen lines toward the next listing pause.
struct Pager {
  std::uint16_t pageCounter = 0;  ///< screen lines counted since the last pause
  std::uint16_t pageLength = 24;  ///< the count at which the next pause comes
};

/// An empty line to .ASC, to .ANS, then ScreenNewLine.
void WriteBlankLine(Console& con);
/// Starts the count of screen lines: the first pause comes after ScreenRows - 3 lines.
void StartPaging(Console& con);
/// Counts one screen line and pauses with "Continue Y/n ?" after each screenful.
void PageLine(Console& con);
/// Ends the report: product line, last lines of the report files, or the final key prompt.
void ClosingBanner(Console& con);

}  // namespace qln
