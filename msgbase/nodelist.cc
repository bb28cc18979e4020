// Nodelist lines, "keyword,number,name,place,sysop,phone,speed,flags", read field by field; the
// number of a Zone, Region or Host line starts a new net, any other names a node of it.
#include "msgbase/nodelist.h"

#include <algorithm>
#include <iterator>

#include "pc/cp437.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

/// The fields of a line, split at commas (the flags after the fifth field are not kept).
struct Fields {
  std::string_view keyword, number, name, place, sysop;
  std::size_t count = 0;
};

Fields Split(std::string_view line) {
  Fields f;
  std::string_view* slots[] = {&f.keyword, &f.number, &f.name, &f.place, &f.sysop};
  std::size_t from = 0;
  while (f.count < 5) {
    const std::size_t comma = line.find(',', from);
    *slots[f.count++] =
        line.substr(from, comma == std::string_view::npos ? line.npos : comma - from);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return f;
}

/// The keywords, in the order of NodelistKind.
constexpr std::string_view kKeywords[] = {"",    "Zone", "Region", "Host",
                                          "Hub", "Pvt",  "Hold",   "Down"};

/// The kind of a keyword (any case); false for a keyword nodelists do not have.
bool KindOf(std::string_view keyword, NodelistKind& kind) {
  for (std::size_t k = 0; k < std::size(kKeywords); ++k)
    if (SameIgnoringCase(keyword, kKeywords[k])) {
      kind = static_cast<NodelistKind>(k);
      return true;
    }
  return false;
}

/// A field's text with its underscores as the blanks they stand for.
std::string Blanks(std::string_view field) {
  std::string s(field);
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

void ReadLine(std::string_view line, std::uint16_t& zone, std::uint16_t& net, Nodelist& list) {
  if (line.empty() || line[0] == ';') return;
  const Fields f = Split(line);
  NodelistKind kind;
  std::uint16_t number = 0;
  if (f.count < 2 || !KindOf(f.keyword, kind) || !DecimalWord(f.number, number)) {
    ++list.badLines;
    return;
  }
  NodeAddress a;
  switch (kind) {
    case NodelistKind::kZone:
      zone = net = number;
      if (std::find(list.zones.begin(), list.zones.end(), zone) == list.zones.end())
        list.zones.push_back(zone);
      a = {zone, net, 0, 0};
      break;
    case NodelistKind::kRegion:
    case NodelistKind::kHost:
      net = number;
      a = {zone, net, 0, 0};
      break;
    default:
      a = {zone, net, number, 0};
  }
  list.byAddress.emplace(AddressKey(a), list.entries.size());
  list.entries.push_back({a, kind, Blanks(f.name), Blanks(f.place), Blanks(f.sysop)});
}

/// The day of the year of a name base.nnn, or -1 when the name is not one.
int DayOf(std::string_view base, std::string_view name) {
  if (name.size() != base.size() + 4 || name[base.size()] != '.' ||
      !SameIgnoringCase(name.substr(0, base.size()), base))
    return -1;
  int day = 0;
  for (char c : name.substr(base.size() + 1)) {
    if (c < '0' || c > '9') return -1;
    day = day * 10 + (c - '0');
  }
  return day;
}

/// Whether day a comes after day b, counted across the new year (half a year either way).
bool LaterDay(int a, int b) {
  const int ahead = ((a - b) % 366 + 366) % 366;
  return ahead > 0 && ahead < 183;
}

}  // namespace

std::string_view NodelistKeyword(NodelistKind kind) {
  return kKeywords[static_cast<std::size_t>(kind)];
}

void ReadNodelist(std::string_view text, std::uint16_t defaultZone, Nodelist& list) {
  std::uint16_t zone = defaultZone, net = 0;
  const std::size_t end = text.find('\x1a');
  if (end != std::string_view::npos) text = text.substr(0, end);
  while (!text.empty()) {
    std::size_t eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    ReadLine(line, zone, net, list);
    if (eol == std::string_view::npos) break;
    if (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n') ++eol;
    text.remove_prefix(eol + 1);
  }
}

const NodelistEntry* FindNodelistEntry(const Nodelist& list, const NodeAddress& address) {
  const auto it = list.byAddress.find(AddressKey({address.zone, address.net, address.node, 0}));
  return it == list.byAddress.end() ? nullptr : &list.entries[it->second];
}

bool NodelistCoversZone(const Nodelist& list, std::uint16_t zone) {
  return std::find(list.zones.begin(), list.zones.end(), zone) != list.zones.end();
}

std::string NodelistTextUtf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    out += c < 0x80 ? std::string(1, static_cast<char>(c)) : Cp437Glyph(c);
  return out;
}

int NewestNodelist(std::string_view base, const std::vector<NodelistCandidate>& candidates) {
  int best = -1;
  int bestDay = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const int day = DayOf(base, candidates[i].name);
    if (day < 0) continue;
    const bool newer =
        best < 0 ||
        candidates[i].modifiedNs > candidates[static_cast<std::size_t>(best)].modifiedNs ||
        (candidates[i].modifiedNs == candidates[static_cast<std::size_t>(best)].modifiedNs &&
         LaterDay(day, bestDay));
    if (newer) {
      best = static_cast<int>(i);
      bestDay = day;
    }
  }
  return best;
}

}  // namespace qln
