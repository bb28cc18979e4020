// Text files the DOS way: read one buffer at a time, written one line at a time.
#include "dosfs/textfile.h"

#include <array>
#include <cstring>

namespace qln {
namespace {

constexpr int kEndOfFile = 0x1A;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;

// Makes a character available; false at the end of the file or after a failed read.
bool Fill(TextReader& r) {
  if (r.atEnd) return false;
  if (r.pos < r.end) return true;
  std::size_t got = 0;
  int err = DosRead(r.file, r.buffer, sizeof r.buffer, got);
  r.pos = 0;
  r.end = got;
  if (err != 0) {
    r.error = err;
    r.end = 0;
  }
  if (r.end == 0) r.atEnd = true;
  // The byte order mark is no character of the first line.
  if (!r.started && r.end >= kByteOrderMarkSize &&
      std::memcmp(r.buffer, kByteOrderMark, kByteOrderMarkSize) == 0) {
    r.byteOrderMark = true;
    r.pos = kByteOrderMarkSize;
    r.started = true;
    return Fill(r);
  }
  r.started = true;
  return !r.atEnd;
}

}  // namespace

int OpenText(DosFs& fs, std::string_view dosPath, TextReader& r) {
  r.pos = 0;
  r.end = 0;
  r.atEnd = false;
  r.started = false;
  r.byteOrderMark = false;
  r.error = 0;
  return DosOpen(fs, dosPath, false, r.file);
}

int TextPeekChar(TextReader& r) {
  if (!Fill(r)) return -1;
  int c = static_cast<unsigned char>(r.buffer[r.pos]);
  if (c == kEndOfFile) {
    r.atEnd = true;  // nothing behind it counts
    return -1;
  }
  return c;
}

int TextGetChar(TextReader& r) {
  int c = TextPeekChar(r);
  if (c >= 0) ++r.pos;
  return c;
}

bool TextAtEnd(TextReader& r) { return TextPeekChar(r) < 0; }

bool TextReadLine(TextReader& r, Text& line, std::size_t width) {
  line.Assign("");
  if (TextAtEnd(r)) return false;
  for (;;) {
    int c = TextGetChar(r);
    if (c < 0) break;
    if (c == '\r') {
      if (TextPeekChar(r) == '\n') ++r.pos;
      break;
    }
    if (c == '\n') break;  // a file written on Linux ends its lines with LF alone
    if (line.size() < width) line.Append(static_cast<char>(c));
  }
  return r.error == 0;
}

void TextSkipLine(TextReader& r) {
  Text rest;
  TextReadLine(r, rest, 0);
}

int CloseText(TextReader& r) {
  r.pos = 0;
  r.end = 0;
  r.atEnd = true;
  return DosClose(r.file);
}

int WriteLineWithEnd(DosFile& f, std::string_view text) {
  std::array<char, Text::kCapacity + 2> line;
  std::size_t n = text.size() < Text::kCapacity ? text.size() : Text::kCapacity;
  std::memcpy(line.data(), text.data(), n);
  line[n] = '\r';
  line[n + 1] = '\n';
  return DosWrite(f, line.data(), n + 2);
}

}  // namespace qln
