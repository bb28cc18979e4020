// Node address texts of any content: parsed, and the text form of the result parses back to
// the same address.
#include "fuzz/fuzz_support.h"
#include "msgbase/address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  NodeAddress a = ParseNodeAddress(View(data, size));
  Text text = FormatNodeAddress(a);
  Require(ParseNodeAddress(text) == a, "the text form parses back to the same address");
  return 0;
}
