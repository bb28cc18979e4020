// Node addresses: parsing zone:net/node.point and the full text form.
#include "msgbase/address.h"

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

Text FormatNodeAddress(const NodeAddress& a) {
  return NumberToText(a.zone) + ":" + NumberToText(a.net).view() + "/" +
         NumberToText(a.node).view() + "." + NumberToText(a.point).view();
}

}  // namespace qln
