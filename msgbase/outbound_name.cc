// The names of a Binkley-style outbound, read without regard to case.
#include "msgbase/outbound_name.h"

namespace qln {

namespace {

/// A letter A to Z made small.
char Small(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  c = Small(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The number that the hexadecimal digits stand for; false when one is no digit.
bool HexNumber(std::string_view digits, std::uint32_t& value) {
  value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return true;
}

/// Whether a and b are the same text, letters in any case.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Small(a[i]) != Small(b[i])) return false;
  return true;
}

/// An extension and what it stands for.
struct Extension {
  std::string_view ext;
  OutboundKind kind;
  char flavour;
};

constexpr Extension kExtensions[] = {
    {"out", OutboundKind::kPacket, 'o'}, {"cut", OutboundKind::kPacket, 'c'},
    {"hut", OutboundKind::kPacket, 'h'}, {"dut", OutboundKind::kPacket, 'd'},
    {"iut", OutboundKind::kPacket, 'i'}, {"flo", OutboundKind::kFlow, 'o'},
    {"clo", OutboundKind::kFlow, 'c'},   {"hlo", OutboundKind::kFlow, 'h'},
    {"dlo", OutboundKind::kFlow, 'd'},   {"ilo", OutboundKind::kFlow, 'i'},
    {"bsy", OutboundKind::kBusy, 0},     {"req", OutboundKind::kNotMail, 0},
    {"csy", OutboundKind::kNotMail, 0},  {"hld", OutboundKind::kNotMail, 0},
    {"try", OutboundKind::kNotMail, 0},
};

}  // namespace

OutboundName ReadOutboundName(std::string_view name) {
  OutboundName n;
  std::uint32_t value = 0;
  if (name.size() != 12 || name[8] != '.' || !HexNumber(name.substr(0, 8), value)) return n;
  for (const Extension& e : kExtensions) {
    if (!SameText(name.substr(9), e.ext)) continue;
    n.kind = e.kind;
    n.flavour = e.flavour;
    n.number = value;
    return n;
  }
  return n;
}

bool IsPointDirectory(std::string_view name, std::uint16_t& net, std::uint16_t& node) {
  std::uint32_t value = 0;
  if (name.size() != 12 || name[8] != '.' || !SameText(name.substr(9), "pnt") ||
      !HexNumber(name.substr(0, 8), value))
    return false;
  net = static_cast<std::uint16_t>(value >> 16);
  node = static_cast<std::uint16_t>(value & 0xFFFF);
  return true;
}

int ZoneOfDirectory(std::string_view base, std::string_view name) {
  std::uint32_t zone = 0;
  if (name.size() != base.size() + 4 || !SameText(name.substr(0, base.size()), base) ||
      name[base.size()] != '.' || !HexNumber(name.substr(base.size() + 1), zone))
    return -1;
  return static_cast<int>(zone);
}

std::string_view FlavourName(char flavour) {
  switch (flavour) {
    case 'c':
      return "crash";
    case 'h':
      return "hold";
    case 'd':
      return "direct";
    case 'i':
      return "immediate";
    default:
      return "normal";
  }
}

}  // namespace qln
