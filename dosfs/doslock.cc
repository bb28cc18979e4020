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

// Attempts at opening a lock file that changes under the open (made by another run meanwhile,
// or removed by hand).
constexpr int kOpenTries = 8;

// Why the entry found at the lock file's name may not be used as it is, or kNone. It may be when
// it is a regular file with one link that grants nothing to others (anyone who may open it may
// hold it, and so stop every run) and is the running user's own; or, in a directory that others
// may not write, the directory owner's or made by another user of the mail system (the
// directory's group, in a directory that group may write): the lock of a run of another mail
// user is waited for, never replaced under it. In a directory anyone may write, anyone could
// have made another user's file.
LockDoubt DoubtOf(const struct stat& st, const struct stat& dir) {
  if (S_ISDIR(st.st_mode)) return LockDoubt::kDirectory;
  if (!S_ISREG(st.st_mode)) return LockDoubt::kNotAFile;
  if (st.st_nlink != 1) return LockDoubt::kSecondName;
  if ((st.st_mode & S_IRWXO) != 0) return LockDoubt::kOpenToOthers;
  if (st.st_uid == geteuid()) return LockDoubt::kNone;
  if ((dir.st_mode & S_IWOTH) != 0) return LockDoubt::kOpenDirectory;
  if (st.st_uid == dir.st_uid) return LockDoubt::kNone;
  if (st.st_gid == dir.st_gid && (dir.st_mode & S_IWGRP) != 0) return LockDoubt::kNone;
  return LockDoubt::kStranger;
}

// The paths of the lock and whether its directory lets others in; false when the directory is
// not there (or is no directory).
bool LockPlace(DosFs& fs, std::string_view dosDir, std::string_view lockName, DosLock& out,
               struct stat& dir) {
  // The lock file's name is the program's own, always spelt the same: it is opened by that name
  // without a look at the directory's other names.
  ResolvedPath place = ResolvePath(fs, dosDir, NewName::kAsGiven);
  out.hostDir = place.host;
  out.hostPath = Join(place.host, FoldCase(lockName));
  if (!place.found() || stat(place.host.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return false;
  out.openDirectory = (dir.st_mode & S_IWOTH) != 0;
  return true;
}

// A new lock file at path, made whole under a temporary name (its owner, group and mode set, and
// locked by this process) and given its name by an operation that never replaces anything, so
// that no run ever sees a lock file half made. -1 with errno EEXIST when another run made one
// first, -1 when none can be made.
int NewLockFile(DosFs& fs, const DosLock& lock) {
  const std::string name = lock.hostPath.substr(lock.hostPath.rfind('/') + 1);
  const bool trusted = IndexIsCurrent(fs, lock.hostDir);
  DosFile made;
  if (DosCreateHostTemporary(fs, lock.hostDir, name, made, 0600) != 0) return -1;
  DosGiveNewFile(made.fd, lock.hostDir, false);
  fchmod(made.fd, kLockMode);  // whatever the umask
  int err = 0;
  if (renameat2(AT_FDCWD, made.hostPath.c_str(), AT_FDCWD, lock.hostPath.c_str(),
                RENAME_NOREPLACE) != 0) {
    err = errno;
    // A file system that cannot rename so: a second name made (which fails as well when the name
    // is taken), and the temporary one removed.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
      err = link(made.hostPath.c_str(), lock.hostPath.c_str()) == 0 ? 0 : errno;
      if (err == 0) unlink(made.hostPath.c_str());
    }
  }
  if (err != 0) {
    DosDiscard(fs, made);
    errno = err;
    return -1;
  }
  NoteRenamed(fs, lock.hostDir, made.hostPath.substr(made.hostPath.rfind('/') + 1), name, trusted);
  return std::exchange(made.fd, -1);  // the descriptor is the lock file's now
}

// Opens the lock file, creating it when missing; an entry there that is not to be trusted is
// left as it is, with out.doubt saying why. A user who may not write the lock file can still
// lock it through a descriptor for reading. -1 when none can be had.
int OpenLockFile(DosFs& fs, DosLock& out) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    struct stat dir, st;
    if (stat(out.hostDir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return -1;
    if (lstat(out.hostPath.c_str(), &st) != 0) {
      if (errno != ENOENT) return -1;
      int fd = NewLockFile(fs, out);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;  // another run made it meanwhile
    }
    out.doubt = DoubtOf(st, dir);
    if (out.doubt != LockDoubt::kNone) return -1;
    int fd = open(out.hostPath.c_str(), O_RDWR | kLockOpenFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
      fd = open(out.hostPath.c_str(), O_RDONLY | kLockOpenFlags);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // changed since it was looked at
      return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        DoubtOf(opened, dir) != LockDoubt::kNone) {
      close(fd);
      continue;
    }
    return fd;
  }
  return -1;
}

// Whether the descriptor is still the file at path: one removed or replaced by hand while this
// run waited is not the lock any more.
bool StillThere(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

int DosTakeLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                DosLock& out, const DosLockWaiting* waiting) {
  out = DosLock{};
  struct stat dir;
  if (!LockPlace(fs, dosDir, lockName, out, dir)) return kOk;
  const long tries = static_cast<long>(waitSeconds < 0 ? 0 : waitSeconds) * 1000 / kRetryMs;
  int fd = -1;
  for (long tried = 0;; ++tried) {
    if (fd < 0) fd = OpenLockFile(fs, out);
    if (out.doubt != LockDoubt::kNone) return kAccessDenied;
    if (fd < 0) return kOk;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (!StillThere(fd, out.hostPath)) {  // replaced meanwhile: the one there now is the lock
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
    if (tried == 0 && waiting != nullptr && waiting->begins != nullptr) {
      std::string record;
      char buffer[512];
      const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
      if (got > 0) record.assign(buffer, static_cast<std::size_t>(got));
      waiting->begins(waiting->context, out.hostPath, record);
    }
    timespec pause{0, kRetryMs * 1'000'000};
    nanosleep(&pause, nullptr);
  }
  close(fd);
  return kOk;
}

void DosLookAtLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, DosLock& out) {
  out = DosLock{};
  struct stat dir, st;
  if (!LockPlace(fs, dosDir, lockName, out, dir)) return;
  if (lstat(out.hostPath.c_str(), &st) == 0) out.doubt = DoubtOf(st, dir);
}

std::string_view DosLockDoubtText(LockDoubt doubt) {
  // By LockDoubt, in its order.
  static constexpr std::string_view kTexts[] = {
      "",
      "a directory",
      "not a regular file",
      "a file with a second name",
      "a file that grants others access, who may hold it",
      "another user's file, not of the mail group",
      "another user's file, in a directory anyone may write",
  };
  return kTexts[static_cast<std::size_t>(doubt)];
}

std::string DosLockFix(const DosLock& lock) {
  const std::string chmod = "chmod o-w " + lock.hostDir;
  switch (lock.doubt) {
    case LockDoubt::kNone:
      return lock.openDirectory ? chmod : std::string();
    case LockDoubt::kDirectory:
      return "rmdir " + lock.hostPath;
    case LockDoubt::kOpenDirectory: {
      // Closed to others, the directory may make the file one to trust: its owner's, or of its
      // group's rule.
      struct stat st, dir;
      if (lstat(lock.hostPath.c_str(), &st) == 0 && stat(lock.hostDir.c_str(), &dir) == 0) {
        dir.st_mode &= ~S_IWOTH;
        if (DoubtOf(st, dir) == LockDoubt::kNone) return chmod;
      }
      return chmod + " && rm " + lock.hostPath;
    }
    default:
      return "rm " + lock.hostPath;
  }
}

void DosGiveBackLock(DosLock& lock) {
  if (lock.fd >= 0) close(lock.fd);  // closing the only descriptor gives the lock back
  lock = DosLock{};
}

int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                     DosLock* seen, const DosLockWaiting* waiting) {
  if (fs.lockFd >= 0) return kOk;
  DosLock lock;
  const int rc = DosTakeLock(fs, dosDir, lockName, waitSeconds, lock, waiting);
  fs.lockFd = std::exchange(lock.fd, -1);
  fs.lockWaited = lock.waited;
  if (seen != nullptr) *seen = std::move(lock);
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
