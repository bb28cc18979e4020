// Configuration files of any content, read into the settings: only a number line that is not a
// number may stop the run, and every field keeps to its width.
#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "startup/config.h"
#include "startup/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  WriteScratchFile("QLN.CFG", data, size);
  DescriptorGuard descriptors;
  auto run = NewRun();
  try {
    ReadConfiguration(*run, "C:\\QLN.CFG");
  } catch (const FatalError& f) {
    Require(f.number == 106, "the only fatal error of a configuration file is 106");
    return 0;
  }
  const Settings& s = run->settings;
  Require(s.notify.thousandsSeparator.size() <= 1, "separator of one character");
  Require(s.scan.attachSender.size() <= 35 && s.notify.notifyFrom.size() <= 35 &&
              s.notify.notifyTo.size() <= 35,
          "names of 35 at most");
  Require(s.notify.notifySubject.size() <= 70 && s.notify.notifyTemplate.size() <= 79 &&
              s.notify.notifyFlags.size() <= 80,
          "subject, template and flags widths");
  Require(s.scan.attachSender == UpperCase(s.scan.attachSender), "sender upper-cased");
  return 0;
}
