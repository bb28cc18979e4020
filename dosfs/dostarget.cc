// The one rule for every file the run writes. A name that stands for a stream, or for no file,
// is taken as such; a FIFO the running user (or root) made is written into; a regular file, a
// symbolic link or nothing at the name is replaced by a new file, the link never followed; and
// anything else (a device, a directory, a socket, another user's FIFO) is left as it is: renamed
// over, /dev/null run as root became a regular file holding the document.
#include "dosfs/dostarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosfs/doserror.h"

namespace qln {

WriteTargetSeen SeeWriteTarget(std::string_view configured, const std::string& hostPath) {
  WriteTargetSeen seen;
  if (configured == "-" || hostPath == "/dev/stdout") {
    seen.target = WriteTarget::kStdout;
    return seen;
  }
  if (hostPath == "/dev/stderr") {
    seen.target = WriteTarget::kStderr;
    return seen;
  }
  if (hostPath == "/dev/null") {
    seen.target = WriteTarget::kNowhere;
    return seen;
  }
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return seen;
  seen.device = st.st_dev;
  seen.inode = st.st_ino;
  if (S_ISFIFO(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0)) {
    seen.target = WriteTarget::kFifo;
    return seen;
  }
  seen.target = WriteTarget::kRefused;
  // A directory is refused as it always was; anything else by the rule's own word.
  seen.error = S_ISDIR(st.st_mode) ? kAccessDenied : kNotRegularFile;
  return seen;
}

int OpenInPlace(const WriteTargetSeen& seen, const std::string& hostPath, int& error) {
  error = kOk;
  int fd = -1;
  switch (seen.target) {
    case WriteTarget::kStdout:
    case WriteTarget::kStderr:
      fd = fcntl(seen.target == WriteTarget::kStdout ? STDOUT_FILENO : STDERR_FILENO,
                 F_DUPFD_CLOEXEC, 3);
      break;
    case WriteTarget::kNowhere:
      fd = open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY);
      break;
    case WriteTarget::kFifo: {
      // Without a reader the open fails at once instead of waiting for one; with one, the
      // writes wait for it to read, as into any pipe.
      fd = open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        error = errno == ENXIO ? kNoReader : DosErrorFromErrno(errno);
        return -1;
      }
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_dev != seen.device ||
          st.st_ino != seen.inode) {
        close(fd);
        error = kNotRegularFile;  // something else took its place
        return -1;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    case WriteTarget::kReplace:
    case WriteTarget::kRefused:
      error = seen.error != kOk ? seen.error : kInvalidHandle;
      return -1;
  }
  if (fd < 0) error = DosErrorFromErrno(errno);
  return fd;
}

}  // namespace qln
