// Text padding, upper-casing and blank-separated words.
#include "util/text.h"

namespace qln {

namespace {

// Word operations look at a text as it would be stored: at most its capacity.
std::string_view Stored(std::string_view s) {
  return s.size() > Text::kCapacity ? s.substr(0, Text::kCapacity) : s;
}

}  // namespace

Text PadLeft(std::string_view s, std::uint8_t width) {
  Text t;
  for (std::size_t n = s.size(); n < width; ++n) t.Append(' ');
  t.Append(s);
  return t;
}

Text PadRight(std::string_view s, std::uint8_t width) {
  Text t(s);
  while (t.size() < width) t.Append(' ');
  return t;
}

Text UpperCase(std::string_view s) {
  Text t(s);
  for (std::size_t i = 0; i < t.size(); ++i) t.bytes[i] = UpperChar(t.bytes[i]);
  return t;
}

std::uint8_t WordCount(std::string_view s) {
  s = Stored(s);
  int words = 0;
  bool between = true;
  for (char c : s) {
    if (c == ' ') {
      between = true;
    } else if (between) {
      ++words;
      between = false;
    }
  }
  return static_cast<std::uint8_t>(words);
}

std::uint8_t WordPosition(std::string_view s, std::uint8_t n, std::uint8_t start) {
  s = Stored(s);
  std::size_t from = start == 0 ? 1 : start;  // positions count from 1
  if (s.empty() || n == 0 || from > s.size()) return 0;
  int words = 0;
  bool between = true;
  for (std::size_t pos = from; pos <= s.size(); ++pos) {
    char c = s[pos - 1];
    if (c == ' ') {
      between = true;
    } else if (between) {
      between = false;
      if (++words == n) return static_cast<std::uint8_t>(pos);
    }
  }
  return 0;
}

Text ExtractWords(std::string_view s, std::uint8_t first, std::uint8_t count) {
  s = Stored(s);
  if (s.empty()) return Text();
  std::size_t p = WordPosition(s, first, 1);
  if (p == 0 || count == 0) return Text();
  // The word after the wanted ones; the word number wraps in 8 bits like every word number.
  std::size_t q = WordPosition(s, static_cast<std::uint8_t>(count + 1), static_cast<std::uint8_t>(p));
  std::size_t e = s.size();
  if (q != 0) {
    e = q - 1;
    while (e > p && s[e - 1] == ' ') --e;
  }
  return Text(s.substr(p - 1, e - p + 1));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

}  // namespace qln
