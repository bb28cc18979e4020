// Reading the mailers' flags: decimal numbers on a first line, as binkd and ifcico write them.
#include "msgbase/mailer_flags.h"

#include "util/text.h"

namespace qln {

namespace {

/// Reads the decimal numbers of a whole line: blanks before and between them, a line end (or
/// the end of the bytes) after them, nothing else; false when there are not exactly n of them or
/// one has more than 18 digits.
bool ReadNumbers(std::string_view bytes, std::int64_t* values, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    while (at < bytes.size() && IsSpaceOrTab(bytes[at])) ++at;
    std::int64_t v = 0;
    std::size_t digits = 0;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at, ++digits) {
      if (digits == 18) return false;
      v = v * 10 + (bytes[at] - '0');
    }
    if (digits == 0) return false;
    values[i] = v;
  }
  while (at < bytes.size() && (IsSpaceOrTab(bytes[at]) || IsLineEnd(bytes[at]))) ++at;
  return at == bytes.size();
}

}  // namespace

std::int32_t BusyFlagProcess(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && IsSpaceOrTab(bytes[at])) ++at;
  std::int64_t pid = 0;
  std::size_t digits = 0;
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits <= 10; ++at, ++digits)
    pid = pid * 10 + (bytes[at] - '0');
  if (digits == 0 || pid < 1 || pid > 2147483647) return 0;
  if (at < bytes.size() && !IsSpaceOrTab(bytes[at]) && !IsLineEnd(bytes[at])) return 0;
  return static_cast<std::int32_t>(pid);
}

bool ReadCallStatus(std::string_view bytes, CallStatus& status) {
  std::int64_t v[3];
  if (!ReadNumbers(bytes, v, 3) || v[1] > 0xFFFFFFFF || v[2] > 0xFFFFFFFF) return false;
  status.time = v[0];
  status.failedCalls = static_cast<std::uint32_t>(v[1]);
  status.code = static_cast<std::uint32_t>(v[2]);
  return true;
}

}  // namespace qln
