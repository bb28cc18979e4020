// AVATAR codes: the command byte after ^V (one small handler each, found in a table sorted by
// code) and the argument, pattern and repeat bytes that some codes collect.
#include "terminal/avatar_commands.h"

#include <algorithm>
#include <array>

#include "terminal/ansi_commands.h"
#include "terminal/control.h"
#include "terminal/handlers.h"

namespace qln {

namespace {

void Nothing(Terminal&, TerminalIo) {}
void Blink(Terminal&, TerminalIo io) { io.screen.attr |= 0x80; ++io.screen.changes; }

// The cursor moves never wrap, scroll or leave the window: at an edge they do nothing.
void Up(Terminal&, TerminalIo io) {
  Screen& s = io.screen;
  if (CursorRow(s) > 1) GoTo(s, CursorColumn(s), CursorRow(s) - 1);
}
void Down(Terminal&, TerminalIo io) {
  Screen& s = io.screen;
  if (CursorRow(s) < WindowRows(s)) GoTo(s, CursorColumn(s), CursorRow(s) + 1);
}
void Left(Terminal&, TerminalIo io) {
  Screen& s = io.screen;
  if (CursorColumn(s) > 1) GoTo(s, CursorColumn(s) - 1, CursorRow(s));
}
void Right(Terminal&, TerminalIo io) {
  Screen& s = io.screen;
  if (CursorColumn(s) < WindowColumns(s)) GoTo(s, CursorColumn(s) + 1, CursorRow(s));
}
void ClearLine(Terminal&, TerminalIo io) { ClearToEndOfLine(io.screen); }
/// ^V ^H and ^V ^M count their argument bytes from 0.
void StartArguments(Terminal& t, TerminalIo) { t.paramCount = 0; }
void StartPattern(Terminal& t, TerminalIo) { t.buffer.length = 0; }

struct AvatarCode {
  std::uint8_t code;
  void (*run)(Terminal&, TerminalIo);
  TermState next;
};

using TS = TermState;

/// Sorted by code.
constexpr AvatarCode kCodes[] = {
    {1, Nothing, TS::AvatarAttribute}, {2, Blink, TS::Text},  {3, Up, TS::Text},
    {4, Down, TS::Text},               {5, Left, TS::Text},   {6, Right, TS::Text},
    {7, ClearLine, TS::Text},          {8, StartArguments, TS::AvatarLocate},
    {9, Nothing, TS::Text},            {10, Nothing, TS::Text}, {11, Nothing, TS::Text},
    {12, Nothing, TS::Text},           {13, StartArguments, TS::AvatarArea},
    {14, Nothing, TS::Text},           {25, StartPattern, TS::PatternLength},
};
static_assert(std::is_sorted(std::begin(kCodes), std::end(kCodes),
                             [](const AvatarCode& a, const AvatarCode& b) { return a.code < b.code; }));

/// ^V ^M: fills lines x columns at the cursor with the fill character in the current attribute,
/// cut at the window's edges; the cursor stays.
void FillArea(Terminal& t, TerminalIo io, int columns) {
  Screen& s = io.screen;
  int lines = t.params[1];
  if (lines == 0 || columns == 0) return;
  int right = std::min(s.cursorCol + columns - 1, s.winRight);
  int bottom = std::min(s.cursorRow + lines - 1, s.winBottom);
  FillRectangle(s, s.cursorCol, s.cursorRow, right, bottom, static_cast<std::uint8_t>(t.buffer.At(1)));
}

}  // namespace

void HandleAvatarCommand(Terminal& t, TerminalIo io, std::uint8_t c) {
  const AvatarCode* end = std::end(kCodes);
  const AvatarCode* hit = std::lower_bound(
      std::begin(kCodes), end, c, [](const AvatarCode& a, std::uint8_t v) { return a.code < v; });
  if (hit != end && hit->code == c) {
    t.state = hit->next;
    hit->run(t, io);
    return;
  }
  // Any other byte ends an ANSI sequence with the parameters the last one left.
  t.state = TS::Text;
  HandleFinal(t, io, c);
}

void HandleAvatarAttribute(Terminal&, TerminalIo io, std::uint8_t c) {
  io.screen.attr = c;
  ++io.screen.changes;
}

void HandleAvatarLocate(Terminal& t, TerminalIo io, std::uint8_t c) {
  if (t.paramCount == 0) {
    t.params[1] = c;
    t.paramCount = 1;
    return;
  }
  t.state = TS::Text;
  t.paramCount = 0;
  GoTo(io.screen, c, t.params[1]);
}

void HandleAvatarArea(Terminal& t, TerminalIo io, std::uint8_t c) {
  int n = std::min<int>(t.paramCount, 3);
  t.avatarArgs[n] = c;
  t.paramCount = static_cast<std::uint16_t>(n + 1);
  switch (n) {
    case 0:
      io.screen.attr = c;
      ++io.screen.changes;
      break;
    case 1:
      t.buffer.length = 0;  // the fill character replaces the buffer
      t.buffer.Append(static_cast<char>(c));
      break;
    case 2:
      t.params[1] = c;
      break;
    default:
      t.state = TS::Text;
      FillArea(t, io, c);
      break;
  }
}

/// Patterns expanded one inside the other at most: a pattern and one pattern within it.
constexpr std::uint8_t kPatternNesting = 2;

void HandlePatternLength(Terminal& t, TerminalIo, std::uint8_t c) { t.paramCount = c; }

void HandlePattern(Terminal& t, TerminalIo io, std::uint8_t c) {
  if (t.buffer.length < t.paramCount) {
    t.buffer.Append(static_cast<char>(c));
    return;
  }
  t.state = TS::Text;
  // The expansion runs through the interpreter and may reuse the buffer, so work on a copy.
  std::array<std::uint8_t, Text::kCapacity> expansion;
  std::size_t size = 0;
  const std::size_t length = t.buffer.length;
  for (int round = 0; round < c && length > 0 && size < expansion.size(); ++round) {
    for (std::size_t i = 0; i < length && size < expansion.size(); ++i) {
      expansion[size++] = static_cast<std::uint8_t>(t.buffer.bytes[i]);
    }
  }
  // A pattern may hold a pattern, but no deeper: an expansion that reproduces its own command
  // would otherwise recurse without end. Deeper patterns are read and left unexpanded.
  const std::uint8_t depth = t.patternDepth;
  if (depth >= kPatternNesting) return;
  t.patternDepth = static_cast<std::uint8_t>(depth + 1);
  for (std::size_t i = 0; i < size; ++i) InterpretCharacter(t, io, expansion[i]);
  t.patternDepth = depth;
}

void HandleRepeat(Terminal& t, TerminalIo io, std::uint8_t c) {
  if (t.buffer.empty()) {
    t.buffer.Append(static_cast<char>(c));
    return;
  }
  t.state = TS::Text;
  const std::uint8_t ch = static_cast<std::uint8_t>(t.buffer.At(1));
  for (int i = 0; i < c; ++i) HandleControl(t, io, ch);
}

}  // namespace qln
