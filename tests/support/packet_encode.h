// Writing netmail packets (type 2), for the programs that build sample and benchmark systems and
// for the tests: the program itself only reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/address.h"

namespace qln {

/// One packed message to write.
struct PackedMessage {
  std::uint16_t origNet = 0, origNode = 0, destNet = 0, destNode = 0, attributes = 0;
  std::string_view dateText;  ///< "05 Jul 93  14:03:09"
  std::string_view toName, fromName, subject, text;
};

/// The 58-byte header of a type-2 packet from orig to dest, its date fields zero.
std::string PacketHeaderBytes(const NodeAddress& orig, const NodeAddress& dest);
/// Appends one packed message: its 14-byte header, then the NUL-terminated date, names, subject
/// and text.
void AppendPackedMessage(std::string& packet, const PackedMessage& m);
/// Appends the zero word that ends a packet.
void ClosePacket(std::string& packet);

}  // namespace qln
