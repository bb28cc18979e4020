// Text files the DOS way. Reading: a line ends at CR, an LF right after it is skipped, 0x1A ends
// the file, a line longer than its field is cut and the rest skipped; an LF alone also ends a
// line, as files written on Linux have it; a UTF-8 byte order mark before the first line, as some
// editors write it, is passed over (and noted). Writing: a line is its text and CR LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "dosfs/dosfile.h"
#include "dosfs/dosfs.h"
#include "util/text.h"

namespace qln {

/// An open text file with its read buffer.
struct TextReader {
  DosFile file;
  char buffer[4096];
  std::size_t pos = 0;
  std::size_t end = 0;
  bool atEnd = false;          ///< end of file or 0x1A seen
  bool started = false;        ///< the first buffer was read (and a byte order mark looked for)
  bool byteOrderMark = false;  ///< the file began with a UTF-8 byte order mark, passed over
  int error = 0;               ///< DOS error of a failed read, 0 if none
};

/// Opens a text file for reading. 0 or a DOS error.
int OpenText(DosFs& fs, std::string_view dosPath, TextReader& r);
/// Whether the file has no more characters.
bool TextAtEnd(TextReader& r);
/// The next character, or -1 at the end of the file (0x1A ends it too). Sets r.error on failure.
int TextGetChar(TextReader& r);
/// The next character without taking it, or -1.
int TextPeekChar(TextReader& r);
/// Reads one line, keeping its first width characters; false at the end of the file.
bool TextReadLine(TextReader& r, Text& line, std::size_t width = Text::kCapacity);
/// Skips the rest of the current line.
void TextSkipLine(TextReader& r);
/// Closes the file. 0 or a DOS error.
int CloseText(TextReader& r);

/// Writes the text (at most 255 characters) and CR LF to an open file in a single write. 0 or a
/// DOS error.
int WriteLineWithEnd(DosFile& f, std::string_view text);

}  // namespace qln
