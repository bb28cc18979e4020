// The run lock: an exclusive lock on a lock file of the program, so that two runs never write
// into one netmail directory at the same time. The host gives the lock back when the process
// ends, however it ends, so a killed run never blocks the next one. The lock file also holds
// the record of its holder, plain text the report layer writes and reads.
#include "dosfs/doslock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "dosfs/doserror.h"
#include "dosfs/dospath.h"
#include "host/signals.h"

namespace qln {
namespace {

// How often a waiting run tries the lock again.
constexpr long kRetryMs = 100;

constexpr int kLockOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens the lock file in the host directory, creating it when missing: never through a link,
// never anything but a regular file. A user who may not write it can still lock it through a
// descriptor for reading. -1 when none can be had.
int OpenLockFile(DosFs& fs, const std::string& hostDir, std::string_view name) {
  const std::string path = hostDir + "/" + std::string(name);
  const bool trusted = fs.dirs.count(hostDir) != 0 && IndexCurrent(hostDir, fs.dirs[hostDir]);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockOpenFlags, 0666);
  if (fd >= 0) NoteCreated(fs, hostDir, std::string(name), trusted);
  if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | kLockOpenFlags);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = open(path.c_str(), O_RDONLY | kLockOpenFlags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName,
                     int waitSeconds) {
  if (fs.lockFd >= 0) return kOk;
  // The lock file's name is the program's own, always spelt the same: it is opened by that name
  // without a look at the directory's other names.
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (!dir.found()) return kOk;
  int fd = OpenLockFile(fs, dir.host, FoldCase(lockName));
  if (fd < 0) return kOk;
  const long tries = static_cast<long>(waitSeconds < 0 ? 0 : waitSeconds) * 1000 / kRetryMs;
  for (long tried = 0;; ++tried) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fs.lockFd = fd;
      fs.lockWaited = tried > 0;
      return kOk;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // a file system without locks
    if (tried >= tries || PendingSignal() != 0) {
      close(fd);
      return kLockViolation;
    }
    timespec pause{0, kRetryMs * 1'000'000};
    nanosleep(&pause, nullptr);
  }
  close(fd);
  return kOk;
}

int DosReadLockRecord(DosFs& fs, std::string& out) {
  out.clear();
  if (fs.lockFd < 0) return kOk;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t got = pread(fs.lockFd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) return kOk;
    out.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

int DosWriteLockRecord(DosFs& fs, std::string_view text, bool append) {
  if (fs.lockFd < 0) return kOk;
  off_t at = 0;
  if (append) {
    struct stat st;
    if (fstat(fs.lockFd, &st) != 0) return DosErrorFromErrno(errno);
    at = st.st_size;
  } else if (ftruncate(fs.lockFd, 0) != 0) {
    return DosErrorFromErrno(errno);
  }
  while (!text.empty()) {
    ssize_t put = pwrite(fs.lockFd, text.data(), text.size(), at);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return DosErrorFromErrno(errno);
    text.remove_prefix(static_cast<std::size_t>(put));
    at += put;
  }
  return kOk;
}

long DosProcessId() { return static_cast<long>(getpid()); }

void DosReleaseLock(DosFs& fs) {
  if (fs.lockFd < 0) return;
  close(fs.lockFd);  // closing the only descriptor gives the lock back
  fs.lockFd = -1;
  fs.lockWaited = false;
}

}  // namespace qln
