// Numbers to text and back, padding and digit grouping.
#include "util/numbers.h"

namespace qln {

namespace {

// The value 0 to 15 of a hex digit in either case, or -1, which ParseNumber takes as malformed.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Leading blanks are skipped, but a blank after the number makes it malformed. The sign comes
// before the "$", so "-$10" gives -16.
bool ParseNumber(std::string_view s, std::int32_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return false;  // no digit at all

  // A negative decimal may reach one further than a positive one, to -2147483648.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  const unsigned base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * base + static_cast<unsigned>(d);
    // Checking after each digit keeps the magnitude within 32 bits before the next multiplication,
    // so the 64-bit value cannot wrap however long the text is.
    if (magnitude > limit) return false;
  }
  // A hex value is a 32-bit pattern; a decimal one fits by the limit above.
  std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation is defined for every pattern: 2147483648 maps to itself and becomes the
  // lowest 32-bit value.
  if (negative) pattern = 0u - pattern;
  value = static_cast<std::int32_t>(pattern);
  return true;
}

std::int32_t TextToNumber(std::string_view s) {
  std::int32_t value;
  return ParseNumber(s, value) ? value : 0;
}

Text NumberToText(std::int64_t n) {
  // The largest magnitude, 9223372036854775808, has 19 digits, so the buffer suffices; the sign is
  // not stored in it.
  char digits[20];
  int count = 0;
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive
  // counterpart.
  std::uint64_t m = n < 0 ? 0ull - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The loop runs at least once so that 0 gives "0"; digits come out last first and are appended
  // in reverse.
  do {
    digits[count++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  Text t;
  if (n < 0) t.Append('-');
  while (count > 0) t.Append(digits[--count]);
  return t;
}

Text ZeroPadded(std::int64_t n, std::uint8_t width) {
  Text digits = NumberToText(n);
  Text t;
  for (std::size_t len = digits.size(); len < width; ++len) t.Append('0');
  return t + digits.view();
}

Text SpacePadded(std::int64_t n, std::uint8_t width) { return PadLeft(NumberToText(n), width); }

Text GroupedNumber(std::int64_t n, std::string_view separator) {
  Text plain = NumberToText(n);
  std::string_view text = plain.view();
  Text t;
  // The minus sign is set aside so that it is not counted as a digit: -123 must not get a
  // separator behind its sign.
  if (text.front() == '-') {
    t.Append('-');
    text.remove_prefix(1);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t fromRight = text.size() - i;  // 1 for the last digit
    // For 1234567 this holds with 6 and with 3 digits left, giving 1,234,567 with a comma as
    // separator.
    if (i > 0 && fromRight % 3 == 0) t.Append(separator);
    t.Append(text[i]);
  }
  return t;
}

bool DecimalWord(std::string_view digits, std::uint16_t& value) {
  // Five digits reach at most 99999, which 32 bits hold, so one range check after the loop is
  // enough. Unlike ParseNumber, a failure leaves value untouched.
  if (digits.empty() || digits.size() > 5) return false;
  std::uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > 0xFFFF) return false;
  value = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace qln
