// Stored-message file names and numbers.
#include "util/message_number.h"

#include <bit>

#include "util/numbers.h"

namespace qln {

long MessageNumberOf(std::string_view fileName) {
  if (fileName.size() < 5 || fileName.size() > 9) return -1;
  std::string_view ext = fileName.substr(fileName.size() - 4);
  if (ext[0] != '.' || LowerChar(ext[1]) != 'm' || LowerChar(ext[2]) != 's' ||
      LowerChar(ext[3]) != 'g')
    return -1;
  std::string_view digits = fileName.substr(0, fileName.size() - 4);
  if (digits.size() > 1 && digits[0] == '0') return -1;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= static_cast<long>(kLastMessageNumber) ? n : -1;
}

Text MessageFileName(std::uint32_t number) { return NumberToText(number) + ".MSG"; }

long FirstNumberNotIn(const MessageNumberSet& set, std::uint32_t first) {
  // A word at a time: the first word with a number missing from first on holds the answer.
  for (std::uint32_t n = first; n <= kLastMessageNumber; n = (n / 64 + 1) * 64) {
    std::uint64_t missing = ~set.words[n / 64] & (~std::uint64_t{0} << (n % 64));
    if (missing != 0) return static_cast<long>(n / 64 * 64) + std::countr_zero(missing);
  }
  return -1;
}

}  // namespace qln
