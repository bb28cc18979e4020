// The search for a free message number in the netmail directory.
#include <cstdint>

#include "msgbase/writer.h"
#include "platform/dosfs.h"
#include "util/message_number.h"
#include "util/text.h"

namespace qln {

namespace {

// The path of message number n in the directory d (which ends in "\").
Text MessagePath(const Text& d, std::uint32_t number) { return d + MessageFileName(number).view(); }

}  // namespace

// A number is free exactly when no entry of its name exists, as a probe by opening finds it. The
// file layer's index of the directory knows that of every number at once; only a directory that
// cannot be listed has each number probed in turn.
int NextFreeMessageName(DosFs& fs, std::string_view dir, std::uint16_t first, Text& path) {
  Text d(dir);
  if (d.empty() || d.back() != '\\') d += '\\';

  MessageNumberSet taken;
  int rc = DosTakenMessageNumbers(fs, d, taken);
  if (rc == kOk) {
    long number = FirstNumberNotIn(taken, first);
    if (number < 0) return kFileExists;
    path = MessagePath(d, static_cast<std::uint32_t>(number));
    return kOk;
  }
  if (rc == kPathNotFound) return rc;

  int lastError = kFileExists;  // the last failed probe's error; 80 when every number is taken
  for (std::uint32_t n = first; n <= kLastMessageNumber; ++n) {
    Text candidate = MessagePath(d, n);
    int probe = DosProbe(fs, candidate);
    if (probe == kFileNotFound) {
      path = candidate;
      return kOk;
    }
    if (probe == kPathNotFound) return probe;
    if (probe != kOk) lastError = probe;
  }
  return lastError;
}

}  // namespace qln
