// The one rule for every file the run writes: what the name it is given stands for, and so
// whether the new file takes its place, goes into a stream or a FIFO there, or is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qln {

/// What the name of a file the run writes stands for.
enum class WriteTarget : unsigned char {
  kReplace,  ///< a regular file, a symbolic link (never followed) or nothing: a new file goes there
  kStdout,   ///< "/dev/stdout" or "-": written to standard output
  kStderr,   ///< "/dev/stderr": written to standard error
  kNowhere,  ///< "/dev/null": no file at all
  kFifo,     ///< a FIFO at the name itself, of the running user or root: written into
  kRefused,  ///< anything else that is not a regular file: never replaced, never written
};

/// What the rule saw at a name: its target, the error of a refusal, and the entry looked at (a
/// FIFO written into is confirmed to be that one when it is opened).
struct WriteTargetSeen {
  WriteTarget target = WriteTarget::kReplace;
  int error = 0;  ///< a refusal's DOS error: 5 for a directory, kNotRegularFile else
  std::uint64_t device = 0, inode = 0;
};

/// The rule: configured is the name as the configuration gives it, hostPath where it leads on the
/// host. Only the entry at the name itself is looked at (a link there is not followed).
WriteTargetSeen SeeWriteTarget(std::string_view configured, const std::string& hostPath);
/// Opens a target that is written in place (a stream, nowhere, a FIFO): a descriptor of its own
/// for writing, or -1 with the DOS error in error (a FIFO that nobody reads is kNoReader, found
/// at once: the open never waits for a reader).
int OpenInPlace(const WriteTargetSeen& seen, const std::string& hostPath, int& error);

}  // namespace qln
