// Name lists of any content: each line read as an entry on its own, then the whole input read
// as NAMES.QLN.
#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "notify/name_list.h"

namespace qln::fuzz {
namespace {

// Lines read one by one go round this many entries.
constexpr int kEntriesRound = 350;

void RequireSaneEntries(const Run& run) {
  Require(run.names.nameCount >= 0 &&
              static_cast<std::size_t>(run.names.nameCount) < run.names.entry.size(),
          "name count");
  for (const NameEntry& e : run.names.entry) Require(e.name.size() <= 51, "name width");
}

}  // namespace
}  // namespace qln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  auto run = NewRun();

  // Lines end at CR; each lands in the entry after the last, round 350 and back to 1.
  std::string_view all = View(data, size);
  int n = 1;
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = std::min(all.find('\r', start), all.size());
    ReadNameLine(run->names, n, CutTo(all.substr(start, end - start), Text::kCapacity));
    n = n % kEntriesRound + 1;
    start = end + 1;
  }
  RequireSaneEntries(*run);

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
  RequireSaneEntries(*fileRun);
  return 0;
}
