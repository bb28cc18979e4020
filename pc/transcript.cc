// The transcript of a screen: what a scheduler or a test reads when no terminal is attached.
#include "pc/transcript.h"

#include <string>

#include "pc/codepage.h"

namespace qln {
namespace {

/// Whether a character shows as nothing.
bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

/// One row as UTF-8 without its trailing blanks, and its line end.
void AppendRow(std::string& out, const FontGlyphs& font, const Cell* cells, int columns) {
  int end = columns;
  while (end > 0 && IsBlank(cells[end - 1].ch)) --end;
  for (int i = 0; i < end; ++i) out += GlyphUtf8(font, cells[i].ch);
  out += '\n';
}

/// The screen's present rows appended, then the empty rows at the end left out: the text ends
/// with its last row that shows anything.
std::string& AppendScreenRows(std::string& out, const Screen& s) {
  for (int row = 1; row <= s.rows; ++row) AppendRow(out, s.font, &CellAt(s, 1, row), s.columns);
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == '\n' && (end == 1 || out[end - 2] == '\n')) --end;
  out.resize(end);
  return out;
}

}  // namespace

std::string ScreenTranscript(const Screen& s) {
  std::string out;
  // A row that scrolled off keeps all its cells: it may come from before a change of text mode.
  for (const ScreenRow& row : s.scrolledOff) AppendRow(out, s.font, row.data(), kMaxColumns);
  return AppendScreenRows(out, s);
}

std::string ScreenRowsText(const Screen& s) {
  std::string out;
  return AppendScreenRows(out, s);
}

}  // namespace qln
