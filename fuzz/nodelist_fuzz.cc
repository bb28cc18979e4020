// Nodelist texts of any content: every entry found by its address is a node (point 0) listed
// once in the index, and its texts carry no field separator.
#include "fuzz/fuzz_support.h"
#include "msgbase/nodelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  Nodelist list;
  ReadNodelist(View(data, size), 2, list);
  Require(list.byAddress.size() <= list.entries.size(), "one index slot per address at most");
  for (const auto& [key, index] : list.byAddress) {
    Require(index < list.entries.size(), "the index names an entry");
    const NodelistEntry& e = list.entries[index];
    Require(AddressKey(e.address) == key && e.address.point == 0, "an entry is a node");
    Require(FindNodelistEntry(list, e.address) == &e, "found by its address");
    for (const std::string* t : {&e.name, &e.place, &e.sysop})
      Require(t->find(',') == std::string::npos && t->find('_') == std::string::npos,
              "a field's text has no separator and no underscore");
    NodelistTextUtf8(e.name);
  }
  return 0;
}
