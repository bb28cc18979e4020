// Colour files of any content read into the colour scheme: only a header value that is not a
// number may stop the run, and every colour that comes out is one of the 15 that show.
#include "console/colours.h"
#include "console/errors.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  WriteScratchFile("COLORS.QLN", data, size);
  DescriptorGuard descriptors;
  auto run = NewRun();
  try {
    LoadColourScheme(run->console, run->settings.searchVariable);
  } catch (const FatalError& f) {
    Require(f.number == 106, "the only fatal error of a colour file is 106");
    return 0;
  } catch (const ProgramEnd&) {
    Fail("the colour file could not be opened");
  }
  const ColourScheme& cs = run->console.colours;
  auto shows = [](std::uint8_t c) { return c >= 1 && c <= 15; };
  Require(shows(cs.titleColour) && shows(cs.headingColour) && shows(cs.ruleColour) &&
              shows(cs.totalColour),
          "line colours 1 to 15");
  Require(cs.zoneCount >= 0 && cs.zoneCount <= kZoneColourEntries, "zone count");
  for (int i = 0; i < cs.zoneCount; ++i)
    Require(shows(cs.zones[i].nodeColour) && shows(cs.zones[i].sizeColour), "zone colours 1 to 15");
  return 0;
}
