// Netmail packets (type 2): the header checked, the packed messages counted and their oldest
// date kept, byte by byte as the bytes come.
#include "msgbase/packet.h"

#include <cstring>

#include "msgbase/stamp.h"

namespace qln {

namespace {

/// Offset of the packet type word in the packet header.
constexpr std::size_t kPacketTypeAt = 18;

/// A little-endian word of a gathered header.
std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

/// The bytes a NUL-terminated field may take with its NUL; 0 for the text, which has no limit.
std::size_t FieldWidth(PacketPart part) {
  switch (part) {
    case PacketPart::kDate: return 20;
    case PacketPart::kToName:
    case PacketPart::kFromName: return 36;
    case PacketPart::kSubject: return 72;
    default: return 0;
  }
}

/// The part after a NUL-terminated field.
PacketPart After(PacketPart part) {
  switch (part) {
    case PacketPart::kDate: return PacketPart::kToName;
    case PacketPart::kToName: return PacketPart::kFromName;
    case PacketPart::kFromName: return PacketPart::kSubject;
    case PacketPart::kSubject: return PacketPart::kText;
    default: return PacketPart::kMessageHeader;
  }
}

void Fail(PacketParse& p, PacketStatus status) {
  p.part = PacketPart::kFailed;
  p.status = status;
}

/// Gathers a fixed part of size bytes; true once it is whole.
bool Gather(PacketParse& p, const std::uint8_t*& bytes, std::size_t& n, std::size_t size) {
  std::size_t take = size - p.taken < n ? size - p.taken : n;
  std::memcpy(p.fixed + p.taken, bytes, take);
  p.taken += take;
  bytes += take;
  n -= take;
  return p.taken == size;
}

/// A whole packed message: counted, and its date kept when it is the oldest so far.
void MessageRead(PacketParse& p) {
  std::uint32_t stamp = PackMessageDate(p.dateText);
  if (p.messages == 0 || stamp < p.oldestStamp) {
    p.oldestStamp = stamp;
    p.oldestDate = p.dateText;
  }
  ++p.messages;
}

/// Takes bytes of a NUL-terminated field up to its NUL, as far as they reach.
void TakeField(PacketParse& p, const std::uint8_t*& bytes, std::size_t& n) {
  std::size_t width = FieldWidth(p.part);
  std::size_t look = width == 0 || width - p.taken > n ? n : width - p.taken;
  const void* nul = std::memchr(bytes, 0, look);
  std::size_t used = nul == nullptr ? look : static_cast<const std::uint8_t*>(nul) - bytes + 1;
  if (p.part == PacketPart::kDate)
    p.dateText.Append(std::string_view(reinterpret_cast<const char*>(bytes), nul ? used - 1 : used));
  p.taken += used;
  bytes += used;
  n -= used;
  if (nul == nullptr) {
    if (width != 0 && p.taken == width) Fail(p, PacketStatus::kFieldTooLong);
    return;
  }
  if (p.part == PacketPart::kText) MessageRead(p);
  p.part = After(p.part);
  p.taken = 0;
}

}  // namespace

void FeedPacket(PacketParse& p, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    switch (p.part) {
      case PacketPart::kHeader:
        if (!Gather(p, bytes, n, kPacketHeaderSize)) return;
        p.badType = WordAt(p.fixed, kPacketTypeAt);
        if (p.badType != 2) return Fail(p, PacketStatus::kNotType2);
        p.part = PacketPart::kMessageHeader;
        p.taken = 0;
        break;
      case PacketPart::kMessageHeader: {
        // The type word alone decides: 0 ends the packet, 2 begins a packed message.
        if (!Gather(p, bytes, n, p.taken < 2 ? 2 : kPackedHeaderSize)) return;
        std::uint16_t type = WordAt(p.fixed, 0);
        if (type == 0) {
          p.part = PacketPart::kEnded;
          break;
        }
        if (type != 2) {
          p.badType = type;
          return Fail(p, PacketStatus::kBadMessageType);
        }
        if (p.taken < kPackedHeaderSize) break;
        p.part = PacketPart::kDate;
        p.taken = 0;
        p.dateText = Text();
        break;
      }
      case PacketPart::kEnded:
        p.bytesAfterEnd += n;
        return;
      case PacketPart::kFailed:
        return;
      default:
        TakeField(p, bytes, n);
        break;
    }
  }
}

void CountTailToSize(PacketParse& p, std::uint64_t fed, std::uint64_t size) {
  if (p.part != PacketPart::kEnded) return;
  // The closing word ended where the bytes fed after it began.
  const std::uint64_t end = fed - p.bytesAfterEnd;
  p.bytesAfterEnd = size > end ? size - end : 0;
}

PacketStatus FinishPacket(const PacketParse& p) {
  if (p.part == PacketPart::kEnded) return PacketStatus::kGood;
  if (p.part == PacketPart::kFailed) return p.status;
  return PacketStatus::kShort;
}

std::string_view PacketStatusText(PacketStatus status) {
  switch (status) {
    case PacketStatus::kGood: return "a packet";
    case PacketStatus::kShort: return "truncated";
    case PacketStatus::kNotType2: return "not a type-2 packet";
    case PacketStatus::kBadMessageType: return "a packed message of another type";
    case PacketStatus::kFieldTooLong: return "a name or date without its end";
  }
  return "";
}

}  // namespace qln
