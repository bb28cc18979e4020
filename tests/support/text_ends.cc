// The last characters of a text.
#include "tests/support/text_ends.h"

namespace qln {

Text LastChars(std::string_view s, std::uint8_t count) {
  return Text(count < s.size() ? s.substr(s.size() - count) : s);
}

}  // namespace qln
