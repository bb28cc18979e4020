// Locks of the program: an exclusive lock on a lock file of the program, so that two runs never
// write into one netmail directory (or one file of records) at the same time. The host gives the
// lock back when the process ends, however it ends, so a killed run never blocks the next one. The
// lock file also holds the record of its holder, plain text the report layer writes and reads.
#include "dosfs/doslock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "dosfs/doserror.h"
#include "dosfs/dosindex.h"
#include "dosfs/dospath.h"
#include "dosfs/dostemp.h"
#include "host/signals.h"

namespace qln {
namespace {

// How often a waiting run tries the lock again.
constexpr long kRetryMs = 100;

constexpr int kLockOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A lock file grants reading and writing to its owner and group alone: a user outside the mail
// system cannot open it, and so cannot hold it.
constexpr mode_t kLockMode = 0660;

// Attempts at opening a lock file that changes under the open (replaced by another run).
constexpr int kOpenTries = 8;

// Whether the entry found at the lock file's name may be used as it is: a regular file with one
// link, owned by the running user or by the directory's owner, or made by another user of the
// mail system (the directory's group, in a directory only that group may write besides its
// owner, granting nothing to others): the lock of a run of another mail user is waited for, never
// replaced under it. Anything else (a second name of another file, a link, an outsider's file) is
// never opened, let alone written.
bool Trusted(const struct stat& st, const struct stat& dir) {
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  if (st.st_uid == geteuid() || st.st_uid == dir.st_uid) return true;
  return st.st_gid == dir.st_gid && (dir.st_mode & S_IWGRP) != 0 && (dir.st_mode & S_IWOTH) == 0 &&
         (st.st_mode & S_IRWXO) == 0;
}

// A new lock file of the right mode and owner at path, created exclusively: made under a
// temporary name and renamed over whatever entry is there when replace, else given the name by
// a creation that fails when it exists. -1 when none can be made.
int NewLockFile(DosFs& fs, const std::string& hostDir, const std::string& path,
                const std::string& name, bool replace) {
  const bool trusted = IndexIsCurrent(fs, hostDir);
  if (!replace) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockOpenFlags, kLockMode);
    if (fd < 0) return -1;
    NoteCreated(fs, hostDir, name, trusted);
    DosGiveNewFile(fd, hostDir, false);
    fchmod(fd, kLockMode);  // whatever the umask
    return fd;
  }
  DosFile made;
  if (DosCreateHostTemporary(fs, hostDir, name, made) != 0) return -1;
  DosGiveNewFile(made.fd, hostDir, false);
  fchmod(made.fd, kLockMode);
  if (rename(made.hostPath.c_str(), path.c_str()) != 0) {
    DosDiscard(fs, made);
    return -1;
  }
  NoteRenamed(fs, hostDir, made.hostPath.substr(made.hostPath.rfind('/') + 1), name, trusted);
  return std::exchange(made.fd, -1);  // the descriptor is the lock file's now
}

// Opens the lock file in the host directory, creating it when missing and replacing it when it is
// not one to trust; its mode is set right when the running user owns it. A user who may not
// write it can still lock it through a descriptor for reading. -1 when none can be had.
int OpenLockFile(DosFs& fs, const std::string& hostDir, const std::string& name) {
  const std::string path = hostDir + "/" + name;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    struct stat dir, st;
    if (stat(hostDir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return -1;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return -1;
      int fd = NewLockFile(fs, hostDir, path, name, false);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;  // another run made it meanwhile
    }
    if (!Trusted(st, dir)) return NewLockFile(fs, hostDir, path, name, true);
    int fd = open(path.c_str(), O_RDWR | kLockOpenFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
      fd = open(path.c_str(), O_RDONLY | kLockOpenFlags);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // changed since it was looked at
      return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !Trusted(opened, dir)) {
      close(fd);
      continue;
    }
    if (opened.st_uid == geteuid() && (opened.st_mode & 07777) != kLockMode) fchmod(fd, kLockMode);
    return fd;
  }
  return -1;
}

// Whether the descriptor is still the file at path: a run that replaced the lock file while this
// one waited holds the new one, not this.
bool StillThere(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

int DosTakeLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                DosLock& out) {
  out = DosLock{};
  // The lock file's name is the program's own, always spelt the same: it is opened by that name
  // without a look at the directory's other names.
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (!dir.found()) return kOk;
  const std::string name = FoldCase(lockName);
  const std::string path = dir.host + "/" + name;
  const long tries = static_cast<long>(waitSeconds < 0 ? 0 : waitSeconds) * 1000 / kRetryMs;
  int fd = -1;
  for (long tried = 0;; ++tried) {
    if (fd < 0) fd = OpenLockFile(fs, dir.host, name);
    if (fd < 0) return kOk;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (!StillThere(fd, path)) {  // replaced meanwhile: the one there now is the lock
        close(fd);
        fd = -1;
        if (tried >= tries + kOpenTries) return kOk;
        continue;
      }
      out.fd = fd;
      out.waited = tried > 0;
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

void DosGiveBackLock(DosLock& lock) {
  if (lock.fd >= 0) close(lock.fd);  // closing the only descriptor gives the lock back
  lock = DosLock{};
}

int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName,
                     int waitSeconds) {
  if (fs.lockFd >= 0) return kOk;
  DosLock lock;
  const int rc = DosTakeLock(fs, dosDir, lockName, waitSeconds, lock);
  fs.lockFd = lock.fd;
  fs.lockWaited = lock.waited;
  return rc;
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
