// Writing netmail packets (type 2): little-endian words and NUL-terminated fields, byte by byte.
#include "tests/support/packet_encode.h"

namespace qln {

namespace {

// Overwrites two bytes in place, low byte first, so at + 1 must already lie inside out: 0x1234 is
// stored as 34 12.
void PutWord(std::string& out, std::size_t at, std::uint16_t w) {
  out[at] = static_cast<char>(w & 0xFF);
  out[at + 1] = static_cast<char>(w >> 8);
}

void AppendWord(std::string& out, std::uint16_t w) {
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>(w >> 8);
}

// The NUL is the field's only end mark, so a NUL inside s would end it early for a reader.
void AppendField(std::string& out, std::string_view s) {
  out += s;
  out += '\0';
}

}  // namespace

std::string PacketHeaderBytes(const NodeAddress& orig, const NodeAddress& dest) {
  std::string h(58, '\0');
  PutWord(h, 0, orig.node);
  PutWord(h, 2, dest.node);
  PutWord(h, 18, 2);  // the packet type
  PutWord(h, 20, orig.net);
  PutWord(h, 22, dest.net);
  PutWord(h, 34, orig.zone);
  PutWord(h, 36, dest.zone);
  return h;
}

void AppendPackedMessage(std::string& packet, const PackedMessage& m) {
  // The word 2 opens each message at the place where ClosePacket puts a zero, which is how a
  // reader tells another message from the end.
  AppendWord(packet, 2);
  AppendWord(packet, m.origNode);
  AppendWord(packet, m.destNode);
  AppendWord(packet, m.origNet);
  AppendWord(packet, m.destNet);
  AppendWord(packet, m.attributes);
  AppendWord(packet, 0);  // the cost
  AppendField(packet, m.dateText);
  AppendField(packet, m.toName);
  AppendField(packet, m.fromName);
  AppendField(packet, m.subject);
  AppendField(packet, m.text);
}

void ClosePacket(std::string& packet) { AppendWord(packet, 0); }

}  // namespace qln
