// Node addresses: parsing zone:net/node.point and the full text form.
#include "msgbase/address.h"

#include <string>

#include "util/numbers.h"

namespace qln {

namespace {

// 1-based position of the first c in s, 0 when absent.
std::int64_t FirstOf(std::string_view s, char c) {
  std::size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// From position p take k characters: p below 1 counts as 1, k below 0 as 0, and characters
// beyond the end of the text are missing. The piece's number, low 16 bits.
std::uint16_t PieceNumber(std::string_view s, std::int64_t p, std::int64_t k) {
  if (p < 1) p = 1;
  if (k < 0) k = 0;
  std::int64_t size = static_cast<std::int64_t>(s.size());
  if (p > size) return 0;
  if (k > size - p + 1) k = size - p + 1;
  std::string_view piece = s.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(k));
  return static_cast<std::uint16_t>(TextToNumber(piece));
}

}  // namespace

// The separators are found by their first occurrence and their order is not checked, so an
// address without its point part loses its node as well ("2:280/5" is 2:280/0.0).
NodeAddress ParseNodeAddress(std::string_view s) {
  std::int64_t c = FirstOf(s, ':'), slash = FirstOf(s, '/'), d = FirstOf(s, '.');
  std::int64_t n = static_cast<std::int64_t>(s.size());
  NodeAddress a;
  a.zone = PieceNumber(s, 1, c - 1);
  a.net = PieceNumber(s, c + 1, slash - c - 1);
  a.node = PieceNumber(s, slash + 1, d - slash - 1);
  a.point = PieceNumber(s, d + 1, n - d);
  return a;
}

NodeAddress ParseWrittenAddress(std::string_view s, AddressReading* reading) {
  AddressReading how;
  // "@domain" runs up to the next blank; what follows it stays as written.
  std::string text(s);
  if (std::size_t at = text.find('@'); at != std::string::npos) {
    std::size_t end = text.find_first_of(" \t", at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    how.domainDropped = true;
  }
  // The first word, after the blanks in front of it, is the address proper.
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) start = text.size();
  std::size_t end = text.find_first_of(" \t", start);
  if (end == std::string::npos) end = text.size();
  std::string_view word = std::string_view(text).substr(start, end - start);
  std::size_t slash = word.find('/');
  if (slash != std::string_view::npos && word.find('.', slash) == std::string_view::npos &&
      slash + 1 < word.size()) {
    text.insert(end, ".0");
    how.impliedPoint = true;
  }
  if (reading != nullptr) *reading = how;
  return ParseNodeAddress(text);
}

bool IsAddressText(std::string_view text) {
  if (std::size_t at = text.find('@'); at != std::string_view::npos) {
    if (at + 1 == text.size()) return false;
    text = text.substr(0, at);
  }
  // Each part is one or more digits; the separators stand in their order.
  auto digits = [&](std::size_t& i) {
    std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  std::size_t i = 0;
  if (!digits(i)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!digits(i)) return false;
  }
  if (i >= text.size() || text[i] != '/') return false;
  ++i;
  if (!digits(i)) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits(i)) return false;
  }
  return i == text.size();
}

Text FormatNodeAddress(const NodeAddress& a) {
  return NumberToText(a.zone) + ":" + NumberToText(a.net).view() + "/" +
         NumberToText(a.node).view() + "." + NumberToText(a.point).view();
}

}  // namespace qln
