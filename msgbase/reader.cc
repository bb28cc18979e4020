// Reading one stored message: the header values, the text split into ten line slots, and the
// destination zone and point of the ^AINTL and ^ATOPT kludge lines.
#include "msgbase/reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/runlog.h"
#include "dosfs/dosfile.h"
#include "dosfs/dossplit.h"
#include "msgbase/header.h"
#include "util/line_text.h"
#include "util/numbers.h"

namespace qln {

namespace {

constexpr std::size_t kSlotWidth = 79;

/// Moves to the next slot: 1 to 10, then round 5 to 10 again.
void AdvanceSlot(LineSlots& slots) {
  ++slots.current;
  if (slots.current > kLineSlots) slots.current = 5;
  slots.slot[slots.current].length = 0;
}

/// Whether a text byte ends a run of characters that go into a slot as they are.
bool Special(std::uint8_t c) { return c == 13 || c == 10 || c == 0; }

/// The bytes of w that are zero, each as its top bit (exact up to the lowest zero byte).
constexpr std::uint64_t ZeroBytes(std::uint64_t w) {
  return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

/// The end of the run of plain characters that starts at from, at most at limit: eight bytes
/// are looked at together while no CR, LF or NUL is among them.
std::size_t PlainRunEnd(const std::uint8_t* text, std::size_t from, std::size_t limit) {
  std::size_t end = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (end + 8 <= limit) {
      std::uint64_t w;
      std::memcpy(&w, text + end, 8);
      std::uint64_t special = ZeroBytes(w) | ZeroBytes(w ^ 0x0A0A0A0A0A0A0A0Aull) |
                              ZeroBytes(w ^ 0x0D0D0D0D0D0D0D0Dull);
      if (special != 0) return end + static_cast<std::size_t>(std::countr_zero(special)) / 8;
      end += 8;
    }
  }
  while (end < limit && !Special(text[end])) ++end;
  return end;
}

/// Where a search of text found its byte, or none when it found nothing.
std::size_t FoundAt(const std::uint8_t* text, const void* found, std::size_t none) {
  if (found == nullptr) return none;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text);
}

}  // namespace

void SplitIntoSlots(const std::uint8_t* text, std::size_t size, LineSlots& slots) {
  slots.current = 1;
  slots.slot[1].length = 0;
  if (size == 0) return;
  // The first text byte is always examined, even a NUL; a later NUL ends the text.
  std::size_t end = size > 1 ? FoundAt(text, std::memchr(text + 1, 0, size - 1), size) : size;
  // A CR, or a character beyond the slot's width, opens the next slot; CR, LF and NUL are not
  // kept. Runs of other characters go in at once: up to the next CR, found by one search per
  // line, in a text without LF (the usual kind), else up to the next special character.
  bool lineFeeds = std::memchr(text, 10, end) != nullptr;
  std::size_t nextCr = 0;  // the next CR at or after i, or end when there is none
  std::size_t column = 1;
  std::size_t i = 0;
  while (i < end) {
    std::uint8_t c = text[i];
    if (c == 13 || column > kSlotWidth) {
      AdvanceSlot(slots);
      column = 1;
    }
    if (Special(c)) {
      ++i;
      continue;
    }
    std::size_t limit = std::min(end, i + (kSlotWidth + 1 - column));
    std::size_t stop;
    if (lineFeeds) {
      stop = PlainRunEnd(text, i + 1, limit);
    } else {
      if (nextCr <= i) {
        nextCr = FoundAt(text, std::memchr(text + i, 13, end - i), end);
      }
      stop = std::min(limit, nextCr);
    }
    Text& slot = slots.slot[slots.current];  // holds at most 79 here, far below its capacity
    std::memcpy(slot.bytes.data() + slot.length, text + i, stop - i);
    slot.length = static_cast<std::uint8_t>(slot.length + (stop - i));
    column += stop - i;
    i = stop;
  }
}

void EvaluateKludges(const LineSlots& slots, MessageSummary& m) {
  m.kludgePoint = 0;
  m.kludgeZone = 2;
  for (int s = 1; s <= slots.current; ++s) {
    std::string_view line = slots.slot[s].view();
    std::string_view head = line.substr(0, std::min<std::size_t>(5, line.size()));
    if (head == "\x01TOPT") {
      m.kludgePoint = TextToNumber(ExtractWords(line, 2, 1));
    } else if (head == "\x01INTL") {
      // The zone stands from the 7th character up to the first ":".
      std::size_t colon = line.find(':');
      std::size_t p = colon == std::string_view::npos ? 0 : colon + 1;
      std::string_view piece;
      if (p > 7) piece = line.substr(6, p - 7);
      m.kludgeZone = TextToNumber(piece);
    }
  }
}

Text AttributeText(std::uint16_t attributes) {
  Text t;
  for (int bit = 0; bit < 16; ++bit) {
    if (attributes & (1u << bit)) {
      t += AttributeNames[bit];
      t += ' ';
    }
  }
  return t;
}

namespace {

/// The log's line of a message file read: " + Accessed PATH, result : 0".
LineText AccessedLine(std::string_view path) {
  LineText line;
  line << " + Accessed " << path << ", result : 0";
  return line;
}

/// The log's line of what a message holds: its file name, the text of its last line slot and
/// its attributes.
LineText FlagsLine(std::string_view path, const DecodedMessage& decoded) {
  LineText line;
  line << " | " << SplitDosPath(path).name << " " << decoded.lastLine.view()
       << " Flags : " << AttributeText(decoded.summary.attributes).view() << " ";
  return line;
}

}  // namespace

bool IsSent(std::uint16_t attributes) { return (attributes & attr::Sent) != 0; }

FetchResult FetchStoredMessage(const DosDirectory& dir, std::string_view name,
                               ReadBuffer& buffer) {
  // Message files are read-only to the run and must be regular files: anything else that took
  // a listed name's place is skipped like a file that cannot be opened.
  FetchResult result;
  DosFile file;
  result.openError = DosOpenEntry(dir, name, file);
  if (result.openError != kOk) return result;

  // One read request; the buffer behind what it filled is zero, as if cleared before the read
  // (only the part the previous message filled needs clearing).
  std::size_t got = 0;
  result.readError = DosReadOnce(file, buffer.bytes.data(), kReadBufferSize, got);
  if (result.readError != kOk) got = 0;
  if (got < buffer.used)
    std::fill(buffer.bytes.begin() + got, buffer.bytes.begin() + buffer.used, std::uint8_t{0});
  buffer.used = got;
  return result;
}

void ShowReading(Console& con, std::string_view path) {
  // "Reading " and the path, padded to 70 columns, on the top row in bright yellow, as a status
  // line (which may wait for the display's next drawing); the whole write within 255 characters.
  constexpr std::string_view kPlace = "\x1b[1;33m\x1b[1;1H";
  static const std::string kBlanks(70, ' ');
  LineText reading;
  reading << kPlace << "Reading " << path;
  if (path.size() < kBlanks.size()) reading << std::string_view(kBlanks).substr(path.size());
  ConsoleWriteStatus(con, kPlace, reading.view().substr(kPlace.size()));
}

void MakeMessageLogLines(std::string_view path, DecodedMessage& decoded) {
  decoded.accessedLine = AccessedLine(path);
  decoded.flagsLine = FlagsLine(path, decoded);
  decoded.logLinesMade = true;
}

void DecodeStoredMessage(const ReadBuffer& buffer, LineSlots& slots, DecodedMessage& out) {
  MessageSummary& m = out.summary;
  DecodeHeaderSummary(buffer.bytes.data(), m.fromName, m.subject, m.dateText, m.toNode, m.toNet,
                      m.attributes);
  SplitIntoSlots(buffer.bytes.data() + kHeaderSize, kReadBufferSize - kHeaderSize, slots);
  EvaluateKludges(slots, m);
  out.lastLine = slots.slot[slots.current];
}

int TakeDecodedMessage(Console& con, MessageReader& reader, std::string_view path,
                       const FetchResult& fetched, const DecodedMessage& decoded) {
  ShowReading(con, path);

  if (fetched.openError != kOk) {
    LogLine(con.log, Text(" ? Not reading ") + path + ", received error #" +
                         NumberToText(fetched.openError).view());
    return fetched.openError;
  }
  if (fetched.readError != kOk)
    QLN_FATAL(static_cast<std::uint16_t>(fetched.readError), kSrcReader);
  if (LogWrites(con.log))
    LogLine(con.log,
            decoded.logLinesMade ? decoded.accessedLine.view() : AccessedLine(path).view());

  MessageSummary& m = reader.summary;
  m = decoded.summary;
  if (LogWrites(con.log))
    LogLine(con.log,
            decoded.logLinesMade ? decoded.flagsLine.view() : FlagsLine(path, decoded).view());
  return 0;
}

}  // namespace qln
