// The stored message: its 190-byte header, attribute bits, date text and kludge lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/dates.h"
#include "util/text.h"

namespace qln {

/// The bytes of a stored message's header; its text follows.
constexpr std::size_t kHeaderSize = 190;

/// Field offsets in the header.
namespace hdr {
constexpr std::size_t fromName = 0, toName = 36, subject = 72, dateText = 144, timesRead = 164,
                      toNode = 166, fromNode = 168, cost = 170, fromNet = 172, toNet = 174,
                      toZone = 176, fromZone = 178, toPoint = 180, fromPoint = 182,
                      replyTo = 184, attributes = 186, nextReply = 188;
}

/// The header fields; text fields hold what stands up to the field's first NUL.
struct MessageHeader {
  Text fromName;   ///< 36 bytes
  Text toName;     ///< 36 bytes
  Text subject;    ///< 72 bytes
  Text dateText;   ///< 20 bytes
  std::uint16_t timesRead = 0, toNode = 0, fromNode = 0, cost = 0, fromNet = 0, toNet = 0,
                toZone = 0, fromZone = 0, toPoint = 0, fromPoint = 0, replyTo = 0,
                attributes = 0, nextReply = 0;
};

/// Attribute bits.
namespace attr {
constexpr std::uint16_t Private = 0x0001, Crash = 0x0002, Received = 0x0004, Sent = 0x0008,
                        File = 0x0010, InTransit = 0x0020, Orphan = 0x0040, KillSent = 0x0080,
                        Local = 0x0100, Hold = 0x0200, FileRequest = 0x0800;
}
/// The names shown for bits 0 to 15.
extern const char* const AttributeNames[16];

/// Decodes 190 header bytes byte by byte (little-endian words, fields up to their first NUL).
void DecodeHeader(const std::uint8_t* bytes, MessageHeader& h);
/// Decodes the header's sender, subject and date text into out, its destination node and net and
/// its attributes into the words given, as DecodeHeader decodes them, without the rest.
void DecodeHeaderSummary(const std::uint8_t* bytes, Text& fromName, Text& subject, Text& dateText,
                         std::uint16_t& toNode, std::uint16_t& toNet, std::uint16_t& attributes);
/// Encodes the header into 190 bytes; names cut to 35, subject to 70, date text to 19, NUL-padded.
void EncodeHeader(const MessageHeader& h, std::uint8_t* bytes);

/// The year of a stored message's two year digits: 80-99 are 1980-1999, 00-79 are 2000-2079.
int StoredMessageYear(int twoDigits);
/// The 19-character date text of a stored message for a moment: "05 Jul 93  14:03:09".
Text MessageDateText(const LocalTime& t);

}  // namespace qln
