// Date texts and day counts of any content: a stored message's date text packed, the stamp
// unpacked and counted in days, and DaysSince on arbitrary dates.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "msgbase/stamp.h"
#include "util/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  // The first 24 bytes, when there are that many, are six numbers for DaysSince; the whole
  // input is the date text.
  std::uint32_t stamp = PackMessageDate(CutTo(View(data, size), 19));
  StampDate d = UnpackStampDate(stamp);
  Require(d.year >= 1980 && d.year <= 2107, "unpacked year");
  LocalTime today{2026, 12, 22, 12, 0, 0, 2};
  Require(DaysSince(d.year, d.month, d.day, today) == DaysSince(d.year, d.month, d.day, today),
          "day count is a function");

  if (size >= 24) {
    int v[6];
    std::memcpy(v, data, sizeof v);
    LocalTime t{v[3], v[4], v[5], 0, 0, 0, 0};
    std::int16_t days = DaysSince(v[0], v[1], v[2], t);
    Require(DaysSince(v[3], v[4], v[5], t) == 0, "no days from a date to itself");
    std::int16_t reverse = DaysSince(v[3], v[4], v[5], LocalTime{v[0], v[1], v[2], 0, 0, 0, 0});
    Require(days == -32768 || reverse == -32768 || days == -reverse,
            "counting backwards gives the negative count");
  }
  return 0;
}
