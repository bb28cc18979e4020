// Reading one stored message: header values and the destination zone and point of its kludges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dosfs/doslist.h"
#include "util/line_text.h"
#include "util/text.h"

namespace qln {

struct Console;
struct DosDirectory;

/// Where a message goes and how it is marked: its header words and its kludges' zone and point.
struct MessageRoute {
  std::uint16_t toNode = 0, toNet = 0, attributes = 0;  ///< header words
  std::int32_t kludgePoint = 0;                         ///< from ^ATOPT; 0 without one
  std::int32_t kludgeZone = 2;                          ///< from ^AINTL; 2 without one
};

/// What the reader delivers of one message.
struct MessageSummary {
  Text fromName;  ///< the sender's name
  Text subject;   ///< the subject (file names of an attach)
  Text dateText;  ///< the date text as stored
  MessageRoute route;
};

/// The bytes one read of a stored message takes: the header and the start of its text.
constexpr std::size_t kReadBufferSize = 24190;
/// The line slots the message text is split into.
constexpr int kLineSlots = 10;

/// The read buffer of one message; bytes beyond what the last read filled are zero.
struct ReadBuffer {
  std::array<std::uint8_t, kReadBufferSize> bytes{};
  std::size_t used = 0;  ///< bytes the last read filled
};

/// Where one line slot lies in the text split: its characters are the bytes from begin up to
/// end that are not CR, LF or NUL (at most 79).
struct SlotSpan {
  std::size_t begin = 0, end = 0;
};

/// The ten line slots of a message text and the current slot. Each slot is kept as the span of
/// the text it holds, so that only the lines something keeps are copied out of the text.
struct LineSlots {
  const std::uint8_t* text = nullptr;  ///< the text split: the spans are positions in it
  SlotSpan span[kLineSlots + 1];       ///< slots 1 to 10; a slot never opened is empty
  int current = 1;
  bool lineFeeds = false;  ///< the text holds LFs, which the spans may hold too
};

/// The reader's records: the buffer a message is read into, its line slots and what it delivers;
/// each thread that decodes messages has its own.
struct MessageReader {
  ReadBuffer buffer;       ///< one stored message as read
  LineSlots slots;         ///< its text split into lines
  MessageSummary summary;  ///< the values taken from it
};

/// Splits a message text (buffer from offset 190 to its end) into the line slots: a CR, or a
/// character beyond the 79th of a slot, opens the next slot (1 to 10, then 5 to 10 again); CR,
/// LF and NUL are not kept, and a NUL after the first byte ends the text. The text must stay
/// in place while the slots are read.
void SplitIntoSlots(const std::uint8_t* text, std::size_t size, LineSlots& slots);
/// Copies the first characters of slot s (1 to 10), at most most of them, to out; how many.
std::size_t SlotCharacters(const LineSlots& slots, int s, char* out, std::size_t most);
/// The characters of slot s (1 to 10).
Text SlotText(const LineSlots& slots, int s);
/// Kludge values from slots 1 to the current one into the route (defaults set first).
void EvaluateKludges(const LineSlots& slots, MessageRoute& route);
/// Bit names of the attribute word, each followed by a blank.
Text AttributeText(std::uint16_t attributes);
/// Bit 3, "Sent".
bool IsSent(std::uint16_t attributes);
/// What fetching one message file gave: the DOS error of its open, else that of its one read.
struct FetchResult {
  int openError = 0;  ///< 0, or why the file could not be opened (nothing was read)
  int readError = 0;  ///< 0, or why the read of the opened file failed
};

/// Opens the entry name of dir (as its listing spelt it), reads its first kReadBufferSize bytes
/// into buffer in one request (the rest of the buffer zero) and closes it. Uses nothing but its
/// arguments, so that messages can be fetched ahead of the scan on other threads.
FetchResult FetchStoredMessage(const DosDirectory& dir, std::string_view name, ReadBuffer& buffer);
/// What the thread that takes a decoded message needs of it, and no more, since every message
/// passes from the thread that decoded it to the one that takes it: where it goes, the text of
/// the line slot its text ended in (the run log shows it) and the log lines made ahead.
struct DecodedMessage {
  MessageRoute route;
  Text lastLine;
  bool logLinesMade = false;  ///< MakeMessageLogLines made the two log lines below
  LineText accessedLine;      ///< " + Accessed PATH, result : 0"
  LineText flagsLine;         ///< " | NAME LAST LINE Flags : ATTRIBUTES "
};

/// Decodes the message fetched into reader.buffer: the header values and the kludges of its
/// lines into reader.summary, its text split into reader.slots, and what the thread that takes
/// it needs into out. Uses nothing but its arguments, so that it can run ahead of the scan on
/// another thread.
void DecodeStoredMessage(MessageReader& reader, DecodedMessage& out);
/// Makes the two log lines of the decoded message read as the message file at path, so that
/// the thread that takes it only copies them into the log.
void MakeMessageLogLines(std::string_view path, DecodedMessage& decoded);
/// Takes a message fetched and decoded ahead as the message file at the DOS path path, saying so
/// on the console and in its log; a failed read is a fatal error. 0, or the DOS error of a
/// failed open.
int TakeDecodedMessage(Console& con, std::string_view path, const FetchResult& fetched,
                       const DecodedMessage& decoded);
/// The status line on the first screen row: "Reading " and the path of the file being read.
void ShowReading(Console& con, std::string_view path);

}  // namespace qln
