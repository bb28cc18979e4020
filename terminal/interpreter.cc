// The interpreter's driver and its transition table. Each state is a list of rows {first byte,
// last byte, handler, next state}; the first row whose range holds the character wins. The
// "anywhere" rows (ESC, ^V, ^Y start something new) are looked at before a state's own rows, in
// every state that does not take those bytes as data.
#include "terminal/interpreter.h"

#include <algorithm>
#include <array>
#include <span>

#include "terminal/ansi_commands.h"
#include "terminal/avatar_commands.h"
#include "terminal/control.h"
#include "terminal/handlers.h"
#include "terminal/music.h"

namespace qln {

namespace {

/// A row's next state when the handler decides it.
constexpr TermState kKeep = static_cast<TermState>(0xFF);

struct Row {
  std::uint8_t first;
  std::uint8_t last;
  Handler handler;
  TermState next;
};

struct StateRows {
  TermState state;              ///< the state these rows belong to (checked against the index)
  std::span<const Row> anywhere;
  std::span<const Row> rows;
};

void Ignore(Terminal&, TerminalIo, std::uint8_t) {}

void ClearBuffer(Terminal& t, TerminalIo, std::uint8_t) { t.buffer.length = 0; }

/// ESC [: a fresh sequence with ten zero parameters.
void BeginSequence(Terminal& t, TerminalIo, std::uint8_t) {
  t.buffer.length = 0;
  t.paramCount = 1;
  std::fill(std::begin(t.params), std::end(t.params), std::uint16_t{0});
}

/// The parameter being read, kept inside 1..10 whatever the count was last used for.
std::uint16_t& CurrentParameter(Terminal& t) {
  return t.params[std::clamp<int>(t.paramCount, 1, 10)];
}

void FirstDigit(Terminal& t, TerminalIo, std::uint8_t c) {
  CurrentParameter(t) = static_cast<std::uint16_t>(c - '0');
}

/// A further digit; the value wraps around at 65536.
void MoreDigit(Terminal& t, TerminalIo, std::uint8_t c) {
  std::uint16_t& p = CurrentParameter(t);
  p = static_cast<std::uint16_t>(p * 10 + (c - '0'));
}

/// ";": the next parameter; an eleventh and later ones all land in the tenth.
void NextParameter(Terminal& t, TerminalIo, std::uint8_t) {
  if (t.paramCount < 10) ++t.paramCount;
}

void OpenQuote(Terminal& t, TerminalIo, std::uint8_t c) {
  t.quote = c;
  t.buffer.Append(static_cast<char>(c));
}

void QuotedCharacter(Terminal& t, TerminalIo, std::uint8_t c) {
  t.buffer.Append(static_cast<char>(c));
  if (c == t.quote) t.state = TermState::Parameters;
}

void MusicCharacter(Terminal& t, TerminalIo, std::uint8_t c) { t.buffer.Append(static_cast<char>(c)); }

void EndMusic(Terminal& t, TerminalIo io, std::uint8_t) { PlayMusic(t.music, io.speaker, t.buffer.view()); }

using TS = TermState;

constexpr Row kAnywhere[] = {
    {27, 27, Ignore, TS::Escape},
    {22, 22, Ignore, TS::AvatarCommand},
    {25, 25, ClearBuffer, TS::Repeat},
};
/// After ^V, a ^V or ^Y is the command byte; only ESC still starts something new.
constexpr Row kAnywhereButAvatar[] = {{27, 27, Ignore, TS::Escape}};

constexpr Row kText[] = {{0, 255, HandleText, TS::Text}};
constexpr Row kEscape[] = {
    {'[', '[', BeginSequence, TS::SequenceStart},
    {0, 255, HandleText, TS::Text},
};
constexpr Row kSequenceStart[] = {
    {'=', '=', Ignore, TS::Parameters},
    {'?', '?', Ignore, TS::Parameters},
    {'M', 'M', Ignore, TS::Music},
    {'0', '9', FirstDigit, TS::Number},
    {';', ';', NextParameter, TS::Parameters},
    {'"', '"', OpenQuote, TS::QuotedString},
    {'\'', '\'', OpenQuote, TS::QuotedString},
    {0, 255, HandleFinal, TS::Text},
};
constexpr Row kParameters[] = {
    {'0', '9', FirstDigit, TS::Number},
    {';', ';', NextParameter, TS::Parameters},
    {'"', '"', OpenQuote, TS::QuotedString},
    {'\'', '\'', OpenQuote, TS::QuotedString},
    {0, 255, HandleFinal, TS::Text},
};
constexpr Row kNumber[] = {
    {'0', '9', MoreDigit, TS::Number},
    {';', ';', NextParameter, TS::Parameters},
    {0, 255, HandleFinal, TS::Text},
};
constexpr Row kQuotedString[] = {{0, 255, QuotedCharacter, kKeep}};
constexpr Row kMusic[] = {
    {3, 3, EndMusic, TS::Text},
    {14, 14, EndMusic, TS::Text},
    {0, 255, MusicCharacter, TS::Music},
};
constexpr Row kAvatarCommand[] = {{0, 255, HandleAvatarCommand, kKeep}};
constexpr Row kAvatarAttribute[] = {{0, 255, HandleAvatarAttribute, TS::Text}};
constexpr Row kAvatarLocate[] = {{0, 255, HandleAvatarLocate, kKeep}};
constexpr Row kAvatarArea[] = {{0, 255, HandleAvatarArea, kKeep}};
constexpr Row kPatternLength[] = {{0, 255, HandlePatternLength, TS::Pattern}};
constexpr Row kPattern[] = {{0, 255, HandlePattern, kKeep}};
constexpr Row kRepeat[] = {{0, 255, HandleRepeat, kKeep}};

/// In the states that collect argument or pattern bytes, ESC, ^V and ^Y are data.
constexpr std::span<const Row> kNone{};

constexpr StateRows kStates[] = {
    {TS::Text, kAnywhere, kText},
    {TS::Escape, kAnywhere, kEscape},
    {TS::SequenceStart, kAnywhere, kSequenceStart},
    {TS::Parameters, kAnywhere, kParameters},
    {TS::Number, kAnywhere, kNumber},
    {TS::QuotedString, kAnywhere, kQuotedString},
    {TS::Music, kAnywhere, kMusic},
    {TS::AvatarCommand, kAnywhereButAvatar, kAvatarCommand},
    {TS::AvatarAttribute, kNone, kAvatarAttribute},
    {TS::AvatarLocate, kNone, kAvatarLocate},
    {TS::AvatarArea, kAnywhere, kAvatarArea},
    {TS::PatternLength, kAnywhere, kPatternLength},
    {TS::Pattern, kNone, kPattern},
    {TS::Repeat, kNone, kRepeat},
};

constexpr bool TableInStateOrder() {
  for (std::size_t i = 0; i < std::size(kStates); ++i) {
    if (static_cast<std::size_t>(kStates[i].state) != i) return false;
    // Every state must end in a catch-all row so that every byte finds one.
    const Row& last = kStates[i].rows.back();
    if (last.first != 0 || last.last != 255) return false;
  }
  return std::size(kStates) == static_cast<std::size_t>(TS::Repeat) + 1;
}
static_assert(TableInStateOrder(), "one row list per state, in the order of TermState");

/// Whether a character that is written as it stands in Text is exactly what Text's rows do with
/// it: no "anywhere" row takes it and Text's one row hands it to HandleText.
constexpr bool PlainTextTakesNoAnywhereRow() {
  const StateRows& text = kStates[static_cast<std::size_t>(TS::Text)];
  for (const Row& r : text.anywhere) {
    for (int c = r.first; c <= r.last; ++c) {
      if (WrittenAsItStands(static_cast<std::uint8_t>(c))) return false;
    }
  }
  return text.rows.size() == 1 && text.rows[0].handler == HandleText && text.rows[0].next == TS::Text;
}
static_assert(PlainTextTakesNoAnywhereRow(), "the run of text in InterpretText bypasses the table");

/// The first row whose range holds c, or nullptr.
constexpr const Row* Match(std::span<const Row> rows, std::uint8_t c) {
  for (const Row& r : rows) {
    if (c >= r.first && c <= r.last) return &r;
  }
  return nullptr;
}

constexpr std::size_t kStateCount = std::size(kStates);

/// For every state and byte, the row that takes the byte there: the first "anywhere" row that
/// holds it, else the first of the state's own rows. Worked out once from the rows above, so that
/// a character costs one look-up.
struct RowTable {
  const Row* row[kStateCount][256];
};

constexpr RowTable BuildRowTable() {
  RowTable table{};
  for (std::size_t s = 0; s < kStateCount; ++s) {
    for (int c = 0; c < 256; ++c) {
      const Row* row = Match(kStates[s].anywhere, static_cast<std::uint8_t>(c));
      table.row[s][c] = row != nullptr ? row : Match(kStates[s].rows, static_cast<std::uint8_t>(c));
    }
  }
  return table;
}

constexpr RowTable kRowTable = BuildRowTable();

}  // namespace

void ResetTerminal(Terminal& t, TerminalIo) {
  t.state = TS::Text;
  std::fill(std::begin(t.params), std::end(t.params), std::uint16_t{0});
  t.paramCount = 1;
  t.buffer.length = 0;
  t.quote = 0;
  t.reverse = false;
  t.savedCol = 0;
  t.savedRow = 0;
  std::fill(std::begin(t.avatarArgs), std::end(t.avatarArgs), std::uint8_t{0});
  // Console output on this system cannot be interrupted by a break key, so the screen needs no
  // further preparation.
}

void InterpretCharacter(Terminal& t, TerminalIo io, std::uint8_t c) {
  const Row* row = kRowTable.row[static_cast<std::size_t>(t.state)][c];
  // The state changes before the handler runs: a handler that feeds characters back through the
  // interpreter (the pattern repeat) must find it in Text, and one that decides the next state
  // itself has the row say kKeep.
  if (row->next != kKeep) t.state = row->next;
  row->handler(t, io, c);
}

void InterpretText(Terminal& t, TerminalIo io, std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // In Text a character written as it stands starts nothing and leaves the state as it is, so
    // a run of them goes straight to the screen. Everything else, and everything inside a
    // sequence, goes through the table.
    if (t.state == TS::Text) {
      std::size_t end = i;
      while (end < n && WrittenAsItStands(static_cast<std::uint8_t>(text[end]))) ++end;
      PutText(io.screen, reinterpret_cast<const std::uint8_t*>(text.data()) + i, end - i);
      i = end;
      if (i == n) break;
    }
    InterpretCharacter(t, io, static_cast<std::uint8_t>(text[i++]));
  }
}

}  // namespace qln
