// The configuration file: its 19 numbered lines, each described once in a table, and the keyword
// lines after them, read into the run's settings; with the mistakes a sysop makes in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace qln {

struct Run;
struct Settings;

/// How a line's text is read. Path is text that names a file or directory: a NUL in it would cut
/// the name the host opens, so it is error 106, as a malformed number is.
enum class LineKind : std::uint8_t { Text, Path, Flag, Character, Number };

/// The value of one line as read, before it is stored in its field.
struct LineValue {
  Text text;
  bool flag = false;
  std::int32_t number = 0;
};

/// What --check says of a line besides its value in quotes.
enum class LineCheck : std::uint8_t {
  kValue,        ///< the value alone
  kNetmailDir,   ///< a directory the run lists and writes notifications into
  kReportBase,   ///< the report files' base name: their directory is written
  kYesNo,        ///< yes or no
  kAddress,      ///< an address, as read with its four parts
  kSeparator,    ///< one character, or none
  kSender,       ///< the sender as compared, or everyone
  kNumber,       ///< in decimal
  kFirstNumber,  ///< in decimal; 0 turns notifications off
  kTemplate,     ///< a file the run reads
  kAttributes,   ///< in decimal, with the attributes' names
};

/// One of the 19 positional lines: what it is for, how it is read, where it is stored and what
/// --check says of it.
struct ConfigLine {
  int number;
  std::string_view purpose;  ///< as the manual's table, --check and standard error name it
  LineKind kind;
  std::size_t width;  ///< of a text line's field; 1 for a flag or a character
  void (*store)(Settings&, const LineValue&);
  /// The value as stored, as --check shows it: the text, "yes" or "no", the number in decimal.
  std::string (*stored)(const Settings&);
  LineCheck check;
};

/// The 19 positional lines, in file order.
std::span<const ConfigLine> ConfigLines();
/// What configuration line lineNo (1 to 19) is for; empty for any other.
std::string_view LinePurpose(int lineNo);

/// What --check says of a keyword line besides its value.
enum class KeywordCheck : std::uint8_t {
  kReadDir,   ///< a directory the run reads
  kWriteDir,  ///< a directory the run writes
  kFile,      ///< a file the run writes
  kHistory,   ///< the history's database, looked at as a run would open it
  kNumber,    ///< in decimal
};

/// A keyword line's rule as --check shows it.
struct KeywordLine {
  std::string_view keyword;  ///< as the manual spells it
  std::string_view purpose;  ///< what it is for, as the manual says
  std::string_view value;    ///< the text after the keyword and its blanks
  KeywordCheck check = KeywordCheck::kNumber;
  /// The value as the line alone stores it (a directory without an Outbound's zone or a
  /// FileBox's address, a number in decimal), as --check shows it.
  std::string stored;
};

/// The keyword of a line after line 19, what it is for and its value; false when the line holds
/// no known keyword.
bool KeywordOfLine(std::string_view line, KeywordLine& out);
/// The keywords as the manual spells them, in the order the manual lists them, between ", ".
std::string KeywordNames();

/// A mistake in the configuration that the run says on standard error (with status 3) and
/// --check among its warnings: a misspelt keyword, a keyword joined to its value by "=", a
/// keyword line or a comment in line 19.
struct ConfigMistake {
  int line;          ///< the line it is in
  std::string text;  ///< what was found and what was meant, after "line N: "
};

/// A positional line that reads as a keyword line (or, line 19, as a comment): a line above it
/// is missing. The text after "line N: ", or empty when the line is as it should be.
std::string PositionalLineMistake(int lineNo, std::string_view line);

/// What reading the configuration found besides the settings.
struct ConfigReading {
  std::vector<Text> lines;     ///< every line as read; lines 1 to 19 always, empty past the end
  int lineCount = 0;           ///< the lines the file has
  bool byteOrderMark = false;  ///< a UTF-8 byte order mark stood before line 1
  std::vector<ConfigMistake> mistakes;
};

/// Reads the 19 lines of the configuration file and the keyword lines after them into
/// run.settings; with reading, what else was found there too.
void ReadConfiguration(Run& run, std::string_view path, ConfigReading* reading = nullptr);

/// Says each mistake of the reading on standard error: the file, the line, what was found and
/// what was meant; the run then ends with status 3.
void ReportConfigMistakes(Run& run, std::string_view path, const ConfigReading& reading);

}  // namespace qln
