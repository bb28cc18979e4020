// Name lists of any content: each line read as an entry on its own, then the whole input read
// as NAMES.QLN.
#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "notify/name_list.h"

namespace qln::fuzz {
namespace {

void RequireSaneEntry(const NameEntry& e) { Require(e.name.size() <= 51, "name width"); }

}  // namespace
}  // namespace qln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  // Lines end at CR; each is read on its own.
  std::string_view all = View(data, size);
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = std::min(all.find('\r', start), all.size());
    RequireSaneEntry(ParseNameLine(CutTo(all.substr(start, end - start), Text::kCapacity)));
    start = end + 1;
  }

  WriteScratchFile("NAMES.QLN", data, size);
  DescriptorGuard descriptors;
  auto fileRun = NewRun();
  try {
    ReadNameList(fileRun->console, fileRun->settings.searchVariable, fileRun->settings.configPath,
                 fileRun->names);
  } catch (const FatalError&) {
    Fail("a fatal error while reading a name list");
  } catch (const ProgramEnd&) {
    Fail("the name list could not be opened");
  }
  Require(fileRun->names.found, "the name list was found");
  for (const NameEntry& e : fileRun->names.entry) RequireSaneEntry(e);
  return 0;
}
