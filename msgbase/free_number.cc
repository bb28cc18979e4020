// The search for a free message number in the netmail directory.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/writer.h"
#include "platform/dosfs.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

// Numbers probed one by one before the directory is listed once: a directory with a free number
// near the start never needs the listing, a big one costs one listing instead of an open for
// every message in it.
constexpr std::uint32_t kProbesBeforeListing = 16;

using NumberSet = std::bitset<kLastMessageNumber + 1>;

Text MessagePath(std::string_view dir, std::uint32_t number) {
  Text path(dir);
  path += NumberToText(number);
  path += ".MSG";
  return path;
}

// The numbers that have a regular message file in the directory; false when it cannot be listed.
bool ListNumbers(DosFs& fs, std::string_view dir, NumberSet& present) {
  std::vector<std::string> names;
  if (DosListFiles(fs, dir, "*.MSG", names) != kOk) return false;
  for (const std::string& name : names) {
    long n = DosMessageNumber(name);
    if (n >= 0) present.set(static_cast<std::size_t>(n));
  }
  return true;
}

// Each number is tried once. A number whose file the listing shows is passed over without a probe:
// a probe would find it taken or unreadable, and both are skipped. Every other number is probed,
// so the answer is the one that probing each number by opening gives.
int ProbeEachNumber(DosFs& fs, const Text& d, std::uint16_t first, Text& path) {
  int lastError = kFileExists;  // the last failed probe's error; 80 when every number is taken
  NumberSet present;
  bool triedListing = false, listed = false;  // unlisted, every number is probed
  std::uint32_t probes = 0;
  for (std::uint32_t n = first; n <= kLastMessageNumber; ++n) {
    if (!triedListing && probes == kProbesBeforeListing) {
      triedListing = true;
      listed = ListNumbers(fs, d, present);
    }
    if (listed && present.test(n)) continue;
    ++probes;
    Text candidate = MessagePath(d, n);
    int rc = DosProbe(fs, candidate);
    if (rc == kFileNotFound) {
      path = candidate;
      return kOk;
    }
    if (rc == kPathNotFound) return rc;
    if (rc != kOk) lastError = rc;
  }
  return lastError;
}

}  // namespace

// A probe by opening finds a number free exactly when no entry of its name exists, so the file
// layer's index of the directory answers at once while it is known to be current. Where it
// cannot (a directory that cannot be listed) or finds no free number, each number is probed,
// which also gives the error of the last number that could not be had.
int NextFreeMessageName(DosFs& fs, std::string_view dir, std::uint16_t first, Text& path) {
  Text d(dir);
  if (d.empty() || d.back() != '\\') d += '\\';
  std::uint32_t number = 0;
  int rc = DosFreeMessageNumber(fs, d, first, number);
  if (rc == kOk) {
    path = MessagePath(d, number);
    return kOk;
  }
  if (rc == kPathNotFound) return rc;
  return ProbeEachNumber(fs, d, first, path);
}

}  // namespace qln
