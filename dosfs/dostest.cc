// The file layer's test mode: the table of faults consulted at the host calls, and the counters.
#include "dosfs/dostest.h"

namespace qln {

int DosFaultFor(DosTestMode* test, DosCall call, std::string_view hostPath) {
  if (test == nullptr) return kOk;
  // Runs before the lock is taken: std::mutex is not recursive, so a step that came back into this
  // layer's counters would otherwise deadlock.
  if (test->step != nullptr) test->step(call, hostPath, test->stepContext);
  std::lock_guard<std::mutex> hold(test->lock);
  int error = kOk;
  for (DosFault& f : test->faults) {
    if (f.call != call || hostPath.find(f.pathText) == std::string_view::npos) continue;
    // Counted even once an error is chosen, so later faults keep their place. With occurrence 2,
    // seen goes 1, 2, 3 and only the second call fails; the earliest due fault in the table wins.
    ++f.seen;
    if (error == kOk && (f.occurrence == 0 || f.occurrence == f.seen)) error = f.error;
  }
  return error;
}

namespace {

// The member pointer picks the counter, raised under the same lock as the faults.
void Count(DosTestMode* test, std::uint64_t DosTestMode::* counter) {
  if (test == nullptr) return;
  std::lock_guard<std::mutex> hold(test->lock);
  ++(test->*counter);
}

}  // namespace

void DosCountOpen(DosTestMode* test) { Count(test, &DosTestMode::opens); }
void DosCountRead(DosTestMode* test) { Count(test, &DosTestMode::reads); }
void DosCountCommit(DosTestMode* test) { Count(test, &DosTestMode::commits); }
void DosCountAppend(DosTestMode* test) { Count(test, &DosTestMode::appends); }

}  // namespace qln
