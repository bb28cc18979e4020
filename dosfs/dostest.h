// The file layer's test mode: faults given in place of what the host would answer, and counts of
// the files opened and the reads asked of the host. A layer without one asks the host every time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/doserror.h"

namespace qln {

/// The host calls of the file layer that a fault can stand in for.
enum class DosCall : unsigned char {
  kOpen,    ///< an existing file opened (or probed, or looked at as an open would see it)
  kCreate,  ///< a file created, or a temporary file made beside one
  kRead,    ///< a read of an open file
  kWrite,   ///< a write of an open file, also the bytes a buffered one hands on
  kClose,   ///< the close of an open file, with the flush to disk before a rename
  kRename,  ///< a temporary file given its name
  kList,    ///< a directory listed
  kListed,  ///< a name a listing of message files takes: a fault ends the listing there, failed
};

/// One fault: the occurrence-th call of its kind on a host path that contains pathText gives the
/// DOS error instead of asking the host.
struct DosFault {
  DosCall call = DosCall::kOpen;
  std::string pathText;       ///< a text the host path contains; empty: every path
  int occurrence = 1;         ///< the matching call that fails, counted from 1; 0: every one
  int error = kAccessDenied;  ///< the DOS error given
  int seen = 0;               ///< the matching calls so far
};

/// A test's own step at a host call of the file layer, made just before the call (to change the
/// host at that very moment: a directory swapped for a link between its listing and its opening).
using DosTestStep = void (*)(DosCall call, std::string_view hostPath, void* context);

/// The test mode of a file layer (DosFs::test), shared with the layers of the read-ahead's
/// threads, which is why it counts under a lock.
struct DosTestMode {
  std::vector<DosFault> faults;
  std::uint64_t opens = 0;     ///< files opened (a descriptor given), directories not counted
  std::uint64_t reads = 0;     ///< reads asked of the host
  std::uint64_t commits = 0;   ///< files put in place whole by a rename (DosCommit)
  std::uint64_t appends = 0;   ///< lines added to the end of a file (DosAppend)
  DosTestStep step = nullptr;  ///< called at each host call that a fault can stand in for
  void* stepContext = nullptr;
  std::mutex lock;
};

/// The DOS error that a fault of test gives in place of the call on hostPath (the call counted
/// against every fault it matches, after the test's step), or 0: the host is asked. 0 without a
/// test mode.
int DosFaultFor(DosTestMode* test, DosCall call, std::string_view hostPath);
void DosCountOpen(DosTestMode* test);
void DosCountRead(DosTestMode* test);
void DosCountCommit(DosTestMode* test);
void DosCountAppend(DosTestMode* test);

}  // namespace qln
