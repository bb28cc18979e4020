// The colour scheme: the 16 colours as ANSI sequences, and COLORS.QLN read into the scheme.
#include "console/colours.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/dossearch.h"
#include "dosfs/textfile.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::string_view kColourSequences[16] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};

/// A character that ends a header word: blanks, tabs, line ends and every other control code.
bool IsSeparator(int c) { return c <= 32; }

void FailOnReadError(const TextReader& r) {
  if (r.error != 0) QLN_FATAL(r.error, kSrcColours);
}

/// One header value: the next word after any separators, its low 8 bits, the rest of its line
/// skipped; 0 or above 15 (and the end of the file) give the field's default.
std::uint8_t ReadHeaderColour(TextReader& r, std::uint8_t fallback) {
  while (TextPeekChar(r) >= 0 && IsSeparator(TextPeekChar(r))) TextGetChar(r);
  FailOnReadError(r);
  if (TextPeekChar(r) < 0) {
    FailOnReadError(r);
    return fallback;
  }
  Text word;
  bool tooLong = false;
  while (TextPeekChar(r) >= 0 && !IsSeparator(TextPeekChar(r))) {
    if (word.size() == Text::kCapacity) tooLong = true;
    word.Append(static_cast<char>(TextGetChar(r)));
  }
  FailOnReadError(r);
  std::int32_t value = 0;
  if (tooLong || !ParseNumber(word, value)) QLN_FATAL(106, kSrcColours);
  TextSkipLine(r);
  FailOnReadError(r);
  auto colour = static_cast<std::uint8_t>(value & 0xFF);
  return colour == 0 || colour > 15 ? fallback : colour;
}

/// An entry line: zone, node colour and size colour as its first three blank-separated words.
ZoneColour ParseEntry(std::string_view line) {
  ZoneColour z;
  z.zone = static_cast<std::uint16_t>(TextToNumber(ExtractWords(line, 1, 1)) & 0xFFFF);
  auto node = static_cast<std::uint8_t>(TextToNumber(ExtractWords(line, 2, 1)) & 0xFF);
  auto size = static_cast<std::uint8_t>(TextToNumber(ExtractWords(line, 3, 1)) & 0xFF);
  if (node >= 1 && node <= 15) z.nodeColour = node;  // else the entry's default stays
  if (size >= 1 && size <= 15) z.sizeColour = size;
  return z;
}

/// The four header colours and the zone lines of the open colour file, which is closed after.
void ReadScheme(Console& con, TextReader& r, const Text& path) {
  ColourScheme& cs = con.colours;
  const ColourScheme defaults;
  cs.titleColour = ReadHeaderColour(r, defaults.titleColour);
  cs.headingColour = ReadHeaderColour(r, defaults.headingColour);
  cs.ruleColour = ReadHeaderColour(r, defaults.ruleColour);
  cs.totalColour = ReadHeaderColour(r, defaults.totalColour);

  Text line;
  while (TextReadLine(r, line, Text::kCapacity)) {
    if (!line.empty() && line.At(1) == ';') continue;
    // The table holds 25 entries; every entry line after the 25th replaces the 25th.
    if (cs.zoneCount < kZoneColourEntries) ++cs.zoneCount;
    cs.zones[cs.zoneCount - 1] = ParseEntry(line);
  }
  FailOnReadError(r);
  cs.byteOrderMark = r.byteOrderMark;
  LogLine(con.log, Text(" x ") + NumberToText(cs.zoneCount) + " names read from " + path);
  if (int rc = CloseText(r); rc != kOk) QLN_FATAL(rc, kSrcColours);
}

}  // namespace

std::string_view ColourTable(std::uint8_t n) { return kColourSequences[n & 0x0F]; }

void LoadColourScheme(Console& con, std::string_view searchVariable, std::string_view configPath) {
  con.colours.zoneCount = 0;
  con.colours.byteOrderMark = false;
  LogLine(con.log, " x Searching for COLORS.QLN");
  std::string path =
      OwnFileSearch(con.machine.fs, "COLORS.QLN",
                    DirectoryList(con.machine.environment, searchVariable), configPath);
  if (path.empty()) {
    LogLine(con.log, " x COLORS.QLN not found");
    return;
  }
  LogLine(con.log, Text(" x ") + path + " found");

  TextReader r;
  if (int rc = OpenText(con.machine.fs, path, r); rc != kOk) {
    ConsoleWriteLine(con, Text("\x1b[1;31mError reading ") + path + ", exiting...");
    ReportFailure(con.failures, path, PathErrorText(con, path, rc));
    throw ProgramEnd{1};
  }
  try {
    ReadScheme(con, r, path);
  } catch (FatalError& f) {
    if (f.subject.empty()) f.subject = path;  // a number that is not one, or a failed read
    throw;
  }
}

const ZoneColour* ColoursFor(const ColourScheme& scheme, std::uint16_t zone) {
  for (int i = scheme.zoneCount; i > 0; --i)
    if (scheme.zones[i - 1].zone == zone) return &scheme.zones[i - 1];
  return nullptr;
}

}  // namespace qln
