// The name list NAMES.QLN: one entry per line with its address, its name and the options
// "/WRITEMSG" (notify this destination) and "/AKA" (notify it at another address).
#include "notify/name_list.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dossearch.h"
#include "dosfs/textfile.h"
#include "msgbase/address.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::size_t kNameWidth = 51;
constexpr std::size_t kAkaWidth = 20;

/// Position (0-based) of the first occurrence of word in the upper-cased text, or npos.
std::size_t FindUpper(std::string_view s, std::string_view word) {
  return UpperCase(s).view().find(word);
}

/// A name without the first "/WRITEMSG" in it, and cut before "/AKA".
Text WithoutOptions(Text name) {
  std::size_t p = FindUpper(name, "/WRITEMSG");
  if (p != std::string_view::npos) {
    std::string s = name.str();
    s.erase(p, 9);
    name = Text(s);
  }
  p = FindUpper(name, "/AKA");
  if (p != std::string_view::npos) name = CutTo(name, p);
  return name;
}

}  // namespace

NameEntry ParseNameLine(std::string_view line) {
  NameEntry entry;

  // Words 2 to the last, as they stand; a line of fewer than two words asks for 255 words
  // from a second word that is not there, which gives the empty text.
  std::uint8_t rest = static_cast<std::uint8_t>(WordCount(line) - 1);
  Text words = ExtractWords(line, 2, rest);
  entry.name = WithoutOptions(CutTo(words, kNameWidth));
  entry.wholeName = WithoutOptions(words);

  entry.writeMsg = FindUpper(line, "/WRITEMSG") != std::string_view::npos;
  std::size_t p = FindUpper(line, "/AKA");
  entry.hasAka = p != std::string_view::npos;
  if (entry.hasAka) {
    // The address is the 20 characters behind "/AKA" and one blank.
    std::size_t from = p + 5;
    std::string_view aka = from < line.size() ? line.substr(from, kAkaWidth) : std::string_view();
    entry.aka = ParseWrittenAddress(aka);
    entry.akaText = Text(aka);
  }
  entry.addressText = ExtractWords(line, 1, 1);
  entry.address = ParseWrittenAddress(entry.addressText);
  return entry;
}

std::string NameEntryMistake(const NameEntry& entry) {
  if (entry.addressText.empty() || IsAddressText(entry.addressText.view())) return {};
  return "\"" + entry.addressText.str() +
         "\" is not an address (zone:net/node.point first, then the name): the entry never "
         "matches";
}

void ReportNameListMistakes(Console& con, const NameList& names) {
  for (const NameEntry& entry : names.entry)
    if (std::string mistake = NameEntryMistake(entry); !mistake.empty())
      ReportFailure(con.failures, names.path + ", line " + NumberToText(entry.line).str(), mistake);
}

void ReadNameList(Console& con, const Text& searchVariable, const std::string& configPath,
                  NameList& names) {
  names.entry.clear();
  names.path.clear();
  names.byteOrderMark = false;
  LogLine(con.log, " x Searching for NAMES.QLN");

  std::string path =
      OwnFileSearch(con.machine.fs, "NAMES.QLN",
                    DirectoryList(con.machine.environment, searchVariable.view()), configPath);
  if (path.empty()) {
    names.found = false;
    LogLine(con.log, " x NAMES.QLN not found");
    // Everyone would be unlisted and nobody notified: the scheduler must hear of it.
    ReportFailure(con.failures, "NAMES.QLN", ErrorTextFor(con, kFileNotFound));
    return;
  }
  names.found = true;
  names.path = path;
  LogLine(con.log, Text(" x ") + path + " found");

  TextReader reader;
  int err = OpenText(con.machine.fs, path, reader);
  if (err != kOk) {
    ConsoleWriteLine(con, Text("\x1b[1;31mError ") + NumberToText(err).view() + " reading " + path +
                              ", exiting...");
    ReportFailure(con.failures, path, PathErrorText(con, path, err));
    throw ProgramEnd{1};
  }

  Text line;
  for (int lineNo = 1; TextReadLine(reader, line); ++lineNo) {
    if (reader.error != kOk) break;
    if (!line.empty() && line.At(1) == ';') continue;
    names.entry.push_back(ParseNameLine(line));
    names.entry.back().line = lineNo;
  }
  names.byteOrderMark = reader.byteOrderMark;
  if (reader.error != kOk)
    QLN_FATAL_IN(static_cast<std::uint16_t>(reader.error), kSrcNameList, path);

  LogLine(con.log, Text(" x ") +
                       NumberToText(static_cast<std::int64_t>(names.entry.size())).view() +
                       " names read from " + path);
  err = CloseText(reader);
  if (err != kOk) QLN_FATAL_IN(static_cast<std::uint16_t>(err), kSrcNameList, path);
}

}  // namespace qln
