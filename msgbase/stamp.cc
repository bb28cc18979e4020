// Packed date stamps: a message's date text in the DOS file-system layout.
#include "msgbase/stamp.h"

#include "msgbase/header.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

// Characters from..to (1-based) of the text, as far as the text reaches.
std::string_view Chars(std::string_view s, std::size_t from, std::size_t to) {
  if (from > s.size()) return {};
  return s.substr(from - 1, to - from + 1);
}

// A piece's number as a 16-bit value; a piece that is not a number is 0.
std::uint16_t Piece(std::string_view s, std::size_t from, std::size_t to) {
  return static_cast<std::uint16_t>(TextToNumber(Chars(s, from, to)));
}

/// Three characters as one number, for the month table.
constexpr std::uint32_t Key(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<unsigned char>(c);
}

/// The month abbreviations "JAN" to "DEC" as keys, January first.
struct MonthKeys {
  std::uint32_t key[12];
  MonthKeys() {
    for (int m = 1; m <= 12; ++m) {
      const char* a = MonthAbbreviationsUpper[m];
      key[m - 1] = Key(a[0], a[1], a[2]);
    }
  }
};

/// The month of characters 4 to 6, in any case; 1 when they name none.
std::uint16_t MonthOf(std::string_view s) {
  std::string_view m = Chars(s, 4, 6);
  if (m.size() != 3) return 1;
  static const MonthKeys months;
  const std::uint32_t key = Key(UpperChar(m[0]), UpperChar(m[1]), UpperChar(m[2]));
  for (std::uint16_t i = 0; i < 12; ++i)
    if (months.key[i] == key) return static_cast<std::uint16_t>(i + 1);
  return 1;
}

}  // namespace

// "05 Jul 93  14:03:09": day 1-2, month 4-6, year 8-9, hour 12-13, minute 15-16, second 18-19.
std::uint32_t PackMessageDate(std::string_view dateText) {
  auto year = static_cast<std::uint16_t>(StoredMessageYear(TextToNumber(Chars(dateText, 8, 9))));
  std::uint16_t month = MonthOf(dateText);
  std::uint16_t day = Piece(dateText, 1, 2);
  std::uint16_t hour = Piece(dateText, 12, 13);
  std::uint16_t minute = Piece(dateText, 15, 16);
  std::uint16_t second = Piece(dateText, 18, 19);
  auto date = static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
  auto time = static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
  return static_cast<std::uint32_t>(date) << 16 | time;
}

StampDate UnpackStampDate(std::uint32_t stamp) {
  return StampDate{static_cast<int>(stamp >> 25) + 1980, static_cast<int>(stamp >> 21 & 0x0F),
                   static_cast<int>(stamp >> 16 & 0x1F)};
}

}  // namespace qln
