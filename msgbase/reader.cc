// Reading one stored message: the header values, the text split into ten line slots, and the
// destination zone and point of the ^AINTL and ^ATOPT kludge lines.
#include "msgbase/reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// Whether a text byte is one that no slot keeps: CR, LF or NUL.
bool Special(std::uint8_t c) { return c == 13 || c == 10 || c == 0; }

/// Bit k set where byte k of the count (at most 32) at p is a CR, LF or NUL.
std::uint32_t SpecialBitsTail(const std::uint8_t* p, std::size_t count) {
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < count; ++k)
    if (Special(p[k])) bits |= 1u << k;
  return bits;
}

/// The special bytes among the 32 at p: bit k set where byte k is a CR, LF or NUL, and perhaps
/// where it is another byte below 14 (a ^A, say), which the caller passes over.
std::uint32_t SpecialBits32(const std::uint8_t* p) {
#if defined(__SSE2__)
  // One unsigned comparison for all three: the byte is at most 13.
  const __m128i top = _mm_set1_epi8(13);
  auto half = [&](const std::uint8_t* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
  };
  return half(p) | half(p + 16) << 16;
#else
  return SpecialBitsTail(p, 32);
#endif
}

/// The slot after slot s: 1 to 10, then round 5 to 10 again.
int NextSlot(int s) { return s == kLineSlots ? 5 : s + 1; }

/// Where the first character of the span lies in the text split, or the span's end. Without
/// LFs only the byte that opened a slot can be one it does not keep.
std::size_t FirstCharacter(const LineSlots& slots, const SlotSpan& span) {
  std::size_t at = span.begin;
  if (!slots.lineFeeds) return at < span.end && Special(slots.text[at]) ? at + 1 : at;
  while (at < span.end && Special(slots.text[at])) ++at;
  return at;
}

}  // namespace

void SplitIntoSlots(const std::uint8_t* text, std::size_t size, LineSlots& slots) {
  // Only where each slot starts and ends is recorded, its characters stay in the text: the
  // special bytes (CR, LF, NUL) are looked for 32 at a time, and the characters between two of
  // them are counted into the slots at once.
  for (SlotSpan& span : slots.span) span = SlotSpan{};
  slots.text = text;
  slots.lineFeeds = false;
  int current = 1;
  std::size_t kept = 0;     // the characters of the current slot so far
  std::size_t runFrom = 0;  // the first character not yet counted
  auto open = [&](std::size_t at) {
    slots.span[current].end = at;
    current = NextSlot(current);
    slots.span[current].begin = at;
    kept = 0;
  };
  // The characters from runFrom up to to: one beyond the slot's width opens the next slot.
  auto keepRun = [&](std::size_t to) {
    std::size_t from = runFrom;
    while (kept + (to - from) > kSlotWidth) {
      from += kSlotWidth - kept;
      open(from);
    }
    kept += to - from;
  };
  std::size_t end = size;
  for (std::size_t block = 0; block < size && end == size; block += 32) {
    std::uint32_t bits = size - block >= 32 ? SpecialBits32(text + block)
                                            : SpecialBitsTail(text + block, size - block);
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(bits));
      const std::uint8_t c = text[at];
      if (!Special(c)) continue;
      keepRun(at);
      runFrom = at + 1;
      // A CR opens the next slot, as does an LF that finds the slot full; a NUL after the first
      // byte ends the text.
      if (c == 13) {
        open(at);
      } else if (c == 10) {
        slots.lineFeeds = true;
        if (kept == kSlotWidth) open(at);
      } else if (at != 0) {
        end = at;
        break;
      }
    }
  }
  if (end == size) keepRun(size);
  slots.span[current].end = end;
  slots.current = current;
}

std::size_t SlotCharacters(const LineSlots& slots, int s, char* out, std::size_t most) {
  const SlotSpan& span = slots.span[s];
  const std::size_t from = FirstCharacter(slots, span);
  if (!slots.lineFeeds) {
    const std::size_t n = std::min(span.end - from, most);
    if (n != 0) std::memcpy(out, slots.text + from, n);
    return n;
  }
  std::size_t n = 0;
  for (std::size_t i = from; i < span.end && n < most; ++i)
    if (!Special(slots.text[i])) out[n++] = static_cast<char>(slots.text[i]);
  return n;
}

Text SlotText(const LineSlots& slots, int s) {
  Text t;
  t.length = static_cast<std::uint8_t>(SlotCharacters(slots, s, t.bytes.data(), Text::kCapacity));
  return t;
}

void EvaluateKludges(const LineSlots& slots, MessageRoute& m) {
  // Only a line that starts as a kludge is copied out of the text.
  m.kludgePoint = 0;
  m.kludgeZone = 2;
  for (int s = 1; s <= slots.current; ++s) {
    const std::size_t first = FirstCharacter(slots, slots.span[s]);
    if (first == slots.span[s].end || slots.text[first] != 1) continue;
    char head[5];
    if (SlotCharacters(slots, s, head, 5) < 5) continue;
    const std::string_view headText(head, 5);
    const bool point = headText == "\x01TOPT";
    if (!point && headText != "\x01INTL") continue;
    char bytes[kSlotWidth];
    const std::string_view line(bytes, SlotCharacters(slots, s, bytes, kSlotWidth));
    if (point) {
      m.kludgePoint = TextToNumber(ExtractWords(line, 2, 1));
    } else {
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
       << " Flags : " << AttributeText(decoded.route.attributes).view() << " ";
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

void DecodeStoredMessage(MessageReader& reader, DecodedMessage& out) {
  MessageSummary& m = reader.summary;
  LineSlots& slots = reader.slots;
  const std::uint8_t* bytes = reader.buffer.bytes.data();
  DecodeHeaderSummary(bytes, m.fromName, m.subject, m.dateText, m.route.toNode, m.route.toNet,
                      m.route.attributes);
  SplitIntoSlots(bytes + kHeaderSize, kReadBufferSize - kHeaderSize, slots);
  EvaluateKludges(slots, m.route);
  out.route = m.route;
  out.lastLine.length = static_cast<std::uint8_t>(
      SlotCharacters(slots, slots.current, out.lastLine.bytes.data(), Text::kCapacity));
}

int TakeDecodedMessage(Console& con, std::string_view path, const FetchResult& fetched,
                       const DecodedMessage& decoded) {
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

  if (LogWrites(con.log))
    LogLine(con.log,
            decoded.logLinesMade ? decoded.flagsLine.view() : FlagsLine(path, decoded).view());
  return 0;
}

}  // namespace qln
