// Netmail packets (type 2): the 58-byte packet header, then packed messages up to the zero word
// that ends the packet. Parsed as the bytes come, so a packet of any size needs no more room
// than one header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// The bytes of a packet header.
constexpr std::size_t kPacketHeaderSize = 58;
/// The fixed part of a packed message: its type word and six more words.
constexpr std::size_t kPackedHeaderSize = 14;

/// What became of a packet's parse.
enum class PacketStatus : std::uint8_t {
  kGood,            ///< the header, whole packed messages and the closing zero word
  kShort,           ///< the bytes ended before the closing zero word
  kNotType2,        ///< the header's packet type is not 2
  kBadMessageType,  ///< a packed message of a type other than 2
  kFieldTooLong,    ///< a date, name or subject without its NUL within its width
};

/// Where a parse stands within the packet.
enum class PacketPart : std::uint8_t {
  kHeader,         ///< the packet header
  kMessageHeader,  ///< the type word and fixed words of a packed message
  kDate,           ///< the date and time, up to 20 bytes with the NUL
  kToName,         ///< up to 36 with the NUL
  kFromName,       ///< up to 36 with the NUL
  kSubject,        ///< up to 72 with the NUL
  kText,           ///< the message text up to its NUL
  kEnded,          ///< the closing zero word was read
  kFailed,         ///< the bytes are no packet (status says why)
};

/// A packet's parse: how far it came and what it found.
struct PacketParse {
  PacketPart part = PacketPart::kHeader;
  std::uint8_t fixed[kPacketHeaderSize]{};  ///< the packet or packed-message header so far
  std::size_t taken = 0;                    ///< bytes of the current part taken
  Text dateText;                            ///< the date text of the message being read
  PacketStatus status = PacketStatus::kShort;  ///< of a failed parse
  std::uint16_t badType = 0;                ///< the type word of a packet or message of a wrong type
  std::uint32_t messages = 0;               ///< packed messages read to the end of their text
  std::uint32_t oldestStamp = 0;            ///< the oldest of their dates packed (when messages > 0)
  Text oldestDate;                          ///< the date text of that message
  std::uint64_t bytesAfterEnd = 0;          ///< bytes behind the closing zero word, left unread
};

/// Takes the next n bytes of the packet.
void FeedPacket(PacketParse& p, const std::uint8_t* bytes, std::size_t n);
/// Once the packet has ended (part kEnded) after `fed` bytes of a file of `size` bytes: the bytes
/// behind its closing word counted from the size, so that they need not be read.
void CountTailToSize(PacketParse& p, std::uint64_t fed, std::uint64_t size);
/// The outcome once every byte of the packet has been fed.
PacketStatus FinishPacket(const PacketParse& p);
/// What a status means, for the run log: "truncated", "not a type-2 packet", ...
std::string_view PacketStatusText(PacketStatus status);

}  // namespace qln
