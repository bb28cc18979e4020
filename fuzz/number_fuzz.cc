// Number texts of any content: TextToNumber agrees with ParseNumber, a parsed value prints and
// parses back, and the padded and grouped forms carry the same digits.
#include "fuzz/fuzz_support.h"
#include "util/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  if (size == 0) return 0;
  // The first byte chooses the widths and the separator, the rest is the text.
  std::uint8_t control = data[0];
  std::string_view s = View(data + 1, size - 1);

  std::int32_t value = 12345;
  bool ok = ParseNumber(s, value);
  std::int32_t number = TextToNumber(s);
  Require(ok ? number == value : (number == 0 && value == 0), "TextToNumber agrees with ParseNumber");

  Text plain = NumberToText(number);
  std::int32_t back = -1;
  Require(ParseNumber(plain, back) && back == number, "the decimal text parses back");
  Require(ZeroPadded(number, control % 16).size() >= std::min<std::size_t>(control % 16, 255),
          "zero padding reaches its width");
  Require(SpacePadded(number, control).size() >= control, "space padding reaches its width");

  static const char* const kSeparators[] = {"", ".", ",", " ", "'"};
  std::string_view separator = kSeparators[control % 5];
  std::string grouped = GroupedNumber(number, separator).str();
  if (!separator.empty()) std::erase(grouped, separator[0]);
  Require(grouped == plain.str(), "grouping only adds separators");
  return 0;
}
