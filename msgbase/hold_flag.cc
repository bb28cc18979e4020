// The hold flag's time, read byte by byte.
#include "msgbase/hold_flag.h"

#include "util/text.h"

namespace qln {

bool ParseHoldFlag(std::string_view bytes, std::int64_t& until) {
  // The time in decimal, blanks before it and the line end after it allowed.
  std::size_t at = 0;
  const std::size_t got = bytes.size();
  while (at < got && IsSpaceOrTab(bytes[at])) ++at;
  until = 0;
  std::size_t digits = 0;
  for (; at < got && bytes[at] >= '0' && bytes[at] <= '9' && digits < 18; ++at, ++digits)
    until = until * 10 + (bytes[at] - '0');
  while (at < got && (IsSpaceOrTab(bytes[at]) || IsLineEnd(bytes[at]))) ++at;
  return digits > 0 && at == got;
}

}  // namespace qln
