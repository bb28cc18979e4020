// The names of an outbound and of file boxes, read without regard to case.
#include "msgbase/outbound_name.h"

#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  c = LowerChar(c);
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

/// An extension and what it stands for.
struct Extension {
  std::string_view ext;
  OutboundKind kind;
  char flavour;
};

constexpr Extension kExtensions[] = {
    {"out", OutboundKind::kPacket, 'o'},  {"cut", OutboundKind::kPacket, 'c'},
    {"hut", OutboundKind::kPacket, 'h'},  {"dut", OutboundKind::kPacket, 'd'},
    {"iut", OutboundKind::kPacket, 'i'},  {"flo", OutboundKind::kFlow, 'o'},
    {"clo", OutboundKind::kFlow, 'c'},    {"hlo", OutboundKind::kFlow, 'h'},
    {"dlo", OutboundKind::kFlow, 'd'},    {"ilo", OutboundKind::kFlow, 'i'},
    {"bsy", OutboundKind::kBusy, 0},      {"req", OutboundKind::kNotMail, 0},
    {"csy", OutboundKind::kNotMail, 0},   {"hld", OutboundKind::kHold, 0},
    {"try", OutboundKind::kNotMail, 0},   {"pol", OutboundKind::kNotMail, 0},
    {"spl", OutboundKind::kNotMail, 0},   {"sts", OutboundKind::kStatus, 0},
    {"opk", OutboundKind::kStaging, 'o'}, {"cpk", OutboundKind::kStaging, 'c'},
    {"hpk", OutboundKind::kStaging, 'h'}, {"dpk", OutboundKind::kStaging, 'd'},
    {"ipk", OutboundKind::kStaging, 'i'},
};

/// The extension's entry, or nullptr.
const Extension* FindExtension(std::string_view ext) {
  for (const Extension& e : kExtensions)
    if (SameIgnoringCase(ext, e.ext)) return &e;
  return nullptr;
}

/// A flavour's names as a file box's directory name gives it.
struct BoxFlavour {
  std::string_view shortName, longName;
  char flavour;
};

constexpr BoxFlavour kBoxFlavours[] = {
    {"h", "hold", 'h'},      {"c", "crash", 'c'},  {"d", "direct", 'd'},
    {"i", "immediate", 'i'}, {"n", "normal", 'o'},
};

/// The text before the first "." of rest, taken off it with that "."; all of rest when there is
/// none.
std::string_view NextPart(std::string_view& rest) {
  std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return part;
}

/// Reads the four numbers "Z.N.F.P" off the front of rest (with the "." after them, if any).
bool TakeAddress(std::string_view& rest, NodeAddress& a) {
  std::uint16_t* parts[] = {&a.zone, &a.net, &a.node, &a.point};
  for (std::uint16_t* part : parts) {
    if (rest.empty() || !DecimalWord(NextPart(rest), *part)) return false;
  }
  return true;
}

/// Whether a domain name may be text: a letter first, then letters, digits, "-" and "_".
bool IsDomain(std::string_view text) {
  if (text.empty() || !((LowerChar(text[0]) >= 'a' && LowerChar(text[0]) <= 'z'))) return false;
  for (char c : text) {
    char s = LowerChar(c);
    if (!((s >= 'a' && s <= 'z') || (s >= '0' && s <= '9') || s == '-' || s == '_')) return false;
  }
  return true;
}

}  // namespace

OutboundName ReadOutboundName(std::string_view name) {
  OutboundName n;
  std::uint32_t value = 0;
  if (name.size() < 9 || name[8] != '.' || !HexNumber(name.substr(0, 8), value)) return n;
  n.addressed = true;
  if (name.size() != 12) return n;
  if (const Extension* e = FindExtension(name.substr(9))) {
    n.kind = e->kind;
    n.flavour = e->flavour;
    n.number = value;
  }
  return n;
}

bool ReadAmigaName(std::string_view name, OutboundName& read, NodeAddress& address) {
  std::string_view rest = name;
  NodeAddress a;
  if (!TakeAddress(rest, a)) return false;
  const Extension* e = FindExtension(rest);
  if (e == nullptr) return false;
  read = OutboundName{};
  read.kind = e->kind;
  read.flavour = e->flavour;
  address = a;
  return true;
}

bool ReadBoxName(std::string_view name, NodeAddress& address, char& flavour) {
  std::string_view rest = name;
  if (std::size_t dot = rest.find('.');
      dot != std::string_view::npos && IsDomain(rest.substr(0, dot)))
    rest = rest.substr(dot + 1);
  NodeAddress a;
  if (!TakeAddress(rest, a)) return false;
  char f = 'o';
  if (!rest.empty() || name.back() == '.') {
    f = 0;
    for (const BoxFlavour& b : kBoxFlavours)
      if (SameIgnoringCase(rest, b.shortName) || SameIgnoringCase(rest, b.longName)) f = b.flavour;
    if (f == 0) return false;
  }
  address = a;
  flavour = f;
  return true;
}

bool IsPointDirectory(std::string_view name, std::uint16_t& net, std::uint16_t& node) {
  std::uint32_t value = 0;
  if (name.size() != 12 || name[8] != '.' || !SameIgnoringCase(name.substr(9), "pnt") ||
      !HexNumber(name.substr(0, 8), value))
    return false;
  net = static_cast<std::uint16_t>(value >> 16);
  node = static_cast<std::uint16_t>(value & 0xFFFF);
  return true;
}

int ZoneOfDirectory(std::string_view base, std::string_view name) {
  std::uint32_t zone = 0;
  if (name.size() != base.size() + 4 || !SameIgnoringCase(name.substr(0, base.size()), base) ||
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
