// The file operations of the DOS file layer: open, read, write, close, probe, and the time stamp
// of an open file (its last change as a packed local date and time).
#include "dosfs/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <utility>

#include "dosfs/doslist.h"
#include "dosfs/dospath.h"
#include "dosfs/dostest.h"
#include "host/clock.h"

namespace qln {
namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;

// Runs op on the mapped path; when it finds no entry although the index had one (the entry
// went away or changed its case behind the program's back), the directory is read again and
// op runs once more. op returns 0 or an errno value.
template <class Op>
int OnResolved(DosFs& fs, std::string_view dosPath, NewName newName, ResolvedPath& path, Op op) {
  path = ResolvePath(fs, dosPath, newName);
  int err = op(path);
  if (err == ENOENT && path.found()) {
    ForgetDirectory(fs, path.parent);
    path = ResolvePath(fs, dosPath, newName);
    err = op(path);
  }
  return err;
}

// Opens an existing file; a directory is refused as DOS refuses it.
int OpenExisting(const std::string& host, int flags, int& fd) {
  fd = open(host.c_str(), flags | kOpenFlags);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    fd = -1;
    return EISDIR;
  }
  return 0;
}

// Opens without blocking (a FIFO or a device never stalls the run) and keeps the descriptor only
// when it is a regular file, the very one expected when expected is given. O_NONBLOCK changes
// nothing for a regular file, so it stays set.
int OpenConfirmed(const std::string& host, int flags, const struct stat* expected, int& fd,
                  struct stat& after) {
  fd = open(host.c_str(), flags | kOpenFlags | O_NONBLOCK);
  if (fd < 0) return errno;
  if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) ||
      (expected != nullptr &&
       (after.st_dev != expected->st_dev || after.st_ino != expected->st_ino))) {
    close(fd);
    fd = -1;
    return EACCES;
  }
  return 0;
}

// Opens a regular file only: checked before the open, so that nothing else is ever opened, and
// confirmed after it to be the very file checked. Without links, a symbolic link is refused as
// anything else that is not a regular file is.
int OpenRegular(const std::string& host, int flags, int& fd, struct stat& after,
                bool links = true) {
  struct stat before;
  if ((links ? stat(host.c_str(), &before) : lstat(host.c_str(), &before)) != 0) return errno;
  if (!S_ISREG(before.st_mode)) return EACCES;
  const int err = OpenConfirmed(host, links ? flags : flags | O_NOFOLLOW, &before, fd, after);
  return err == ELOOP ? EACCES : err;
}

// Looks at a regular file without opening it: relative to its directory as the index holds it
// open, else by its host path. Only a regular file is looked at further; whether it could be
// opened for reading is asked of the host with the ids and privileges an open would use (the
// effective ones: a program installed set-group-ID for the mail group, or given the privilege to
// read, reads what its real ids could not).
int LookAtRegular(const ResolvedPath& p, uid_t effectiveUser, struct stat& st) {
  const bool held = p.found() && p.parentFd >= 0;
  const int dir = held ? p.parentFd : AT_FDCWD;
  const char* name = held ? p.name.c_str() : p.host.c_str();
  if (fstatat(dir, name, &st, 0) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  // The owner's read bit answers for the file's owner: no access list changes what its owner may
  // do. For anyone else the host is asked (groups, access lists, security modules).
  if (st.st_uid == effectiveUser && (st.st_mode & S_IRUSR) != 0) return 0;
  if (faccessat(dir, name, R_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

/// Starts the write-back of what a file that replaces its target holds, without waiting for it.
void StartWriteBack(DosFile& f) {
  f.notWrittenBack = 0;
  if (!f.targetPath.empty()) sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Writes all n bytes, as many host writes as it takes; one that takes nothing is a full disk.
// Once a file that replaces its target has been handed kWriteBackBytes more, their write-back
// starts.
int WriteAll(DosFile& f, const void* data, std::size_t n) {
  if (int fault = DosFaultFor(f.test, DosCall::kWrite, f.hostPath); fault != kOk) return fault;
  const int fd = f.fd;
  const char* at = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    ssize_t count = write(fd, at + done, n - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return DosWriteErrorFromErrno(errno);
    }
    if (count == 0) return kDiskWrite;
    done += static_cast<std::size_t>(count);
  }
  f.notWrittenBack += n;
  if (f.notWrittenBack >= kWriteBackBytes) StartWriteBack(f);
  return kOk;
}

// Hands the gathered bytes to the host; they are gone from the buffer whether that works or not,
// as a write that failed at once would have lost them too.
int FlushPending(DosFile& f) {
  if (f.pending.empty()) return kOk;
  int rc = WriteAll(f, f.pending.data(), f.pending.size());
  f.pending.clear();
  return rc;
}

// Keeps what the open that confirmed the file saw of it: its size, its modification time, and
// whether its permission bits grant write to nobody (read-only, whoever runs the program).
void Confirmed(DosFile& out, const struct stat& seen) {
  out.openedSize = seen.st_size;
  out.openedModified = seen.st_mtim.tv_sec;
  out.readOnly = (seen.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  out.birthSeen = DosBirthSeen::kNotAsked;
}

// The same from a statx that gave at least the basic status.
void Confirmed(DosFile& out, const struct statx& seen) {
  out.openedSize = static_cast<std::int64_t>(seen.stx_size);
  out.openedModified = seen.stx_mtime.tv_sec;
  out.readOnly = (seen.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Keeps the birth time a statx gave, or that it gave none (a mask of 0 for one that failed: asked
// again, it would fail again).
void TakeBirth(DosFile& out, const struct statx& seen) {
  const bool born = (seen.stx_mask & STATX_BTIME) != 0;
  out.openedBirth = born ? seen.stx_btime.tv_sec : 0;
  out.birthSeen = born ? DosBirthSeen::kBorn : DosBirthSeen::kNone;
}

int Opened(DosFs& fs, int err, int fd, ResolvedPath& path, DosFile& out,
           const struct stat* seen = nullptr) {
  if (err != 0) return PathError(err, path);
  DosCountOpen(fs.test);
  out.test = fs.test;
  out.fd = fd;
  out.hostPath = std::move(path.host);
  out.openedSize = -1;
  out.readOnly = false;
  out.birthSeen = DosBirthSeen::kNotAsked;
  if (seen != nullptr) Confirmed(out, *seen);
  return kOk;
}

}  // namespace

DosFile::DosFile(DosFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      hostPath(std::move(other.hostPath)),
      targetPath(std::move(other.targetPath)),
      openedSize(other.openedSize),
      readOnly(other.readOnly),
      openedModified(other.openedModified),
      openedBirth(other.openedBirth),
      birthSeen(other.birthSeen),
      buffered(other.buffered),
      pending(std::move(other.pending)),
      notWrittenBack(other.notWrittenBack),
      test(other.test) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) close(fd);
  fd = std::exchange(other.fd, -1);
  hostPath = std::move(other.hostPath);
  targetPath = std::move(other.targetPath);
  openedSize = other.openedSize;
  readOnly = other.readOnly;
  openedModified = other.openedModified;
  openedBirth = other.openedBirth;
  birthSeen = other.birthSeen;
  buffered = other.buffered;
  pending = std::move(other.pending);
  notWrittenBack = other.notWrittenBack;
  test = other.test;
  return *this;
}

DosFile::~DosFile() {
  if (fd >= 0) close(fd);
}

void DosTakeOpened(DosFs& fs, int fd, std::string hostPath, DosFile& out) {
  DosCountOpen(fs.test);
  out.test = fs.test;
  out.fd = fd;
  out.hostPath = std::move(hostPath);
  out.targetPath.clear();
  out.openedSize = -1;
  out.birthSeen = DosBirthSeen::kNotAsked;
}

int DosOpen(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out) {
  ResolvedPath path;
  int fd = -1;
  int fault = kOk;
  int err = OnResolved(fs, dosPath, NewName::kAsGiven, path, [&](const ResolvedPath& p) {
    fault = DosFaultFor(fs.test, DosCall::kOpen, p.host);
    return fault != kOk ? -1 : OpenExisting(p.host, readWrite ? O_RDWR : O_RDONLY, fd);
  });
  if (fault != kOk) return fault;
  return Opened(fs, err, fd, path, out);
}

namespace {

// DosOpenRegular and DosOpenOwnFile: a regular file opened by the file layer's rules.
int OpenRegularFile(DosFs& fs, std::string_view dosPath, int flags, bool links, DosFile& out) {
  ResolvedPath path;
  int fd = -1;
  struct stat seen;
  int fault = kOk;
  int err = OnResolved(fs, dosPath, NewName::kAsGiven, path, [&](const ResolvedPath& p) {
    fault = DosFaultFor(fs.test, DosCall::kOpen, p.host);
    return fault != kOk ? -1 : OpenRegular(p.host, flags, fd, seen, links);
  });
  if (fault != kOk) return fault;
  return Opened(fs, err, fd, path, out, &seen);
}

}  // namespace

int DosOpenRegular(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out) {
  return OpenRegularFile(fs, dosPath, readWrite ? O_RDWR : O_RDONLY, true, out);
}

int DosOpenOwnFile(DosFs& fs, std::string_view dosPath, DosFile& out) {
  return OpenRegularFile(fs, dosPath, O_RDONLY, false, out);
}

std::string_view DosOwnFileDoubt(DosFs& fs, std::string_view dosPath, std::int64_t maxBytes) {
  const std::string host = HostPath(fs, dosPath);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return "";  // none yet
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size > maxBytes) return "larger than the program's own";
  if (access(host.c_str(), R_OK) != 0) return "not readable";
  return "";
}

int DosLookAtRegular(DosFs& fs, std::string_view dosPath, std::int64_t& size, bool& readOnly) {
  DosFileId ignored;
  return DosLookAtRegular(fs, dosPath, size, readOnly, ignored);
}

int DosLookAtRegular(DosFs& fs, std::string_view dosPath, std::int64_t& size, bool& readOnly,
                     DosFileId& id) {
  if (!fs.effectiveUserTaken) {
    fs.effectiveUser = geteuid();
    fs.effectiveUserTaken = true;
  }
  ResolvedPath path;
  struct stat st{};
  int fault = kOk;
  int err = OnResolved(fs, dosPath, NewName::kAsGiven, path, [&](const ResolvedPath& p) {
    fault = DosFaultFor(fs.test, DosCall::kOpen, p.host);
    return fault != kOk ? -1 : LookAtRegular(p, fs.effectiveUser, st);
  });
  if (fault != kOk) return fault;
  // A file that is there but may not be read is still known by what it is.
  if (st.st_ino != 0)
    id = DosFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (err != 0) return PathError(err, path);
  size = st.st_size;
  readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return kOk;
}

namespace {

/// An entry of an open directory, about to be opened or looked at: its name spelt for the host
/// (a name no entry can have gives error 2), its host path where a test mode may hold a fault
/// for it, and that fault.
int SpellEntry(const DosDirectory& dir, std::string_view name, char (&spelt)[NAME_MAX + 1],
               std::string& host) {
  if (name.empty() || name.size() > NAME_MAX) return kFileNotFound;
  name.copy(spelt, name.size());
  spelt[name.size()] = '\0';
  if (dir.test != nullptr) host = dir.hostPath + "/" + spelt;
  return DosFaultFor(dir.test, DosCall::kOpen, host);
}

}  // namespace

namespace {

/// The basic status a statx must give for its answer to confirm an open.
constexpr unsigned kConfirmingStatus = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

/// DosOpenEntry, with the birth time taken by the confirming status call when birth is set. A
/// host without statx, or one that does not give the basic status through it, is asked by fstat.
int OpenEntry(const DosDirectory& dir, std::string_view name, bool birth, DosFile& out) {
  char spelt[NAME_MAX + 1];  // the name as the host wants it, ended by a NUL
  std::string host;          // the entry's host path, for the faults of a test mode
  if (int err = SpellEntry(dir, name, spelt, host); err != kOk) return err;
  int fd = openat(dir.fd, spelt, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | kOpenFlags);
  if (fd < 0) return errno == ELOOP ? kAccessDenied : DosErrorFromErrno(errno);  // ELOOP: a link
  struct statx sx{};
  if (birth && statx(fd, "", AT_EMPTY_PATH, kConfirmingStatus | STATX_BTIME, &sx) != 0)
    sx.stx_mask = 0;
  const bool seen = birth && (sx.stx_mask & kConfirmingStatus) == kConfirmingStatus;
  struct stat st;
  if (seen ? !S_ISREG(sx.stx_mode) : (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return kAccessDenied;
  }
  DosCountOpen(dir.test);
  out.test = dir.test;
  out.fd = fd;
  out.hostPath = std::move(host);
  if (seen) Confirmed(out, sx);
  else Confirmed(out, st);
  if (birth) TakeBirth(out, sx);
  return kOk;
}

}  // namespace

int DosOpenEntry(const DosDirectory& dir, std::string_view name, DosFile& out) {
  return OpenEntry(dir, name, false, out);
}

int DosOpenEntryWithBirth(const DosDirectory& dir, std::string_view name, DosFile& out) {
  return OpenEntry(dir, name, true, out);
}

int DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.fd < 0) return kInvalidHandle;
  if (int fault = DosFaultFor(f.test, DosCall::kRead, f.hostPath); fault != kOk) return fault;
  char* at = static_cast<char*>(buffer);
  while (got < n) {
    DosCountRead(f.test);
    ssize_t count = read(f.fd, at + got, n - got);
    if (count < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return kOk;
}

int DosReadOnce(DosFile& f, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (f.fd < 0) return kInvalidHandle;
  if (int fault = DosFaultFor(f.test, DosCall::kRead, f.hostPath); fault != kOk) return fault;
  for (;;) {
    DosCountRead(f.test);
    ssize_t count = read(f.fd, buffer, n);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return kOk;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

int DosWrite(DosFile& f, const void* data, std::size_t n) {
  if (f.fd < 0) return kInvalidHandle;
  f.openedSize = -1;
  if (f.buffered) {
    if (f.pending.size() + n <= kWriteBufferSize) {
      const char* at = static_cast<const char*>(data);
      f.pending.insert(f.pending.end(), at, at + n);
      return kOk;
    }
    if (int rc = FlushPending(f); rc != kOk) return rc;
    if (n < kWriteBufferSize) return DosWrite(f, data, n);
  }
  return WriteAll(f, data, n);
}

void DosBufferWrites(DosFile& f) {
  struct stat st;
  f.buffered = f.fd >= 0 && fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (f.buffered) f.pending.reserve(kWriteBufferSize);
}

int DosFlush(DosFile& f) {
  if (f.fd < 0) return kInvalidHandle;
  int rc = FlushPending(f);
  // A file that replaces its target once complete is flushed to disk then: the write-back of what
  // it was handed since it last started starts now, without waiting, so that the flush at its end
  // has little left to wait for.
  if (rc == kOk && f.notWrittenBack > 0) StartWriteBack(f);
  return rc;
}

int DosFileSize(DosFile& f, std::int64_t& size) {
  if (f.fd < 0) return kInvalidHandle;
  if (f.openedSize >= 0) {  // what the open just confirmed, nothing written since
    size = f.openedSize;
    return kOk;
  }
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  return kOk;
}

int DosReadWhole(DosFile& f, std::int64_t maxBytes, std::string& text) {
  text.clear();
  std::int64_t size = 0;
  if (int rc = DosFileSize(f, size); rc != kOk) return rc;
  if (size > maxBytes) return kAccessDenied;
  // The size it has now in one read, then what it grew by since, until its end.
  std::size_t want = static_cast<std::size_t>(size);
  for (;;) {
    const std::size_t at = text.size();
    const std::size_t n = want > 0 ? want : 16384;
    text.resize(at + n);
    std::size_t got = 0;
    const int rc = DosRead(f, text.data() + at, n, got);
    text.resize(at + got);
    if (rc != kOk) return rc;
    if (static_cast<std::int64_t>(text.size()) > maxBytes) return kAccessDenied;
    if (got < n) return kOk;
    want = 0;
  }
}

int DosClose(DosFile& f) {
  if (f.fd < 0) return kInvalidHandle;
  int flushed = FlushPending(f);
  const int fault = DosFaultFor(f.test, DosCall::kClose, f.hostPath);
  int rc = close(f.fd);
  f.fd = -1;
  f.openedSize = -1;
  f.birthSeen = DosBirthSeen::kNotAsked;
  f.buffered = false;
  if (flushed != kOk) return flushed;
  if (fault != kOk) return fault;
  if (rc != 0 && errno != EINTR)
    return DosWriteErrorFromErrno(errno);  // deferred write failures show here
  return kOk;
}

bool DosIsFile(DosFs& fs, std::string_view dosPath) {
  ResolvedPath path;
  bool file = false;
  OnResolved(fs, dosPath, NewName::kAsGiven, path, [&](const ResolvedPath& p) {
    struct stat st;
    if (p.presence == Presence::kMissing || p.presence == Presence::kNoDirectory) return ENOTDIR;
    if (stat(p.host.c_str(), &st) != 0) return errno;
    file = !S_ISDIR(st.st_mode);
    return 0;
  });
  return file;
}

int DosProbe(DosFs& fs, std::string_view dosPath) {
  ResolvedPath path;
  int fault = kOk;
  int err = OnResolved(fs, dosPath, NewName::kAsGiven, path, [&](const ResolvedPath& p) {
    if (p.presence == Presence::kMissing || p.presence == Presence::kNoDirectory) return ENOENT;
    fault = DosFaultFor(fs.test, DosCall::kOpen, p.host);
    if (fault != kOk) return -1;
    int fd = -1;
    int failed = OpenExisting(p.host, O_RDONLY | O_NONBLOCK, fd);
    if (failed == 0) {
      DosCountOpen(fs.test);
      close(fd);
    }
    return failed;
  });
  if (fault != kOk) return fault;
  if (err == 0) return kOk;
  if (err == ENOENT && path.presence == Presence::kMissing) return kFileNotFound;
  if (err == ENOENT && path.presence == Presence::kNoDirectory) return kPathNotFound;
  return PathError(err, path);
}

namespace {

/// The packed local date and time of a moment, held to the years 1980 to 2107; false when the
/// host cannot tell its local time.
bool PackedStamp(time_t when, std::uint32_t& stamp) {
  LocalTime t;
  if (!LocalTimeOf(static_cast<long long>(when), t)) return false;
  const int year = t.year;
  if (year < 1980) {
    stamp = (0u << 9 | 1u << 5 | 1u) << 16;  // 1 Jan 1980, 00:00:00
    return true;
  }
  if (year > 2107) {
    stamp = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    return true;
  }
  std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | t.month << 5 | t.day);
  std::uint32_t time = static_cast<std::uint32_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
  stamp = date << 16 | time;
  return true;
}

/// The last change of an open file in seconds: the time the confirming open saw, while nothing
/// was written since; else the file's own.
int LastChange(DosFile& f, time_t& when) {
  when = static_cast<time_t>(f.openedModified);
  if (f.openedSize >= 0) return kOk;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  when = st.st_mtim.tv_sec;
  return kOk;
}

}  // namespace

int DosFileStamp(DosFile& f, std::uint32_t& stamp) {
  if (f.fd < 0) return kInvalidHandle;
  time_t when = 0;
  if (int err = LastChange(f, when); err != kOk) return err;
  return PackedStamp(when, stamp) ? kOk : kAccessDenied;
}

int DosFileBirthStamp(DosFile& f, std::uint32_t& stamp) {
  if (f.fd < 0) return kInvalidHandle;
  time_t when = 0;
  if (int err = LastChange(f, when); err != kOk) return err;
  // The birth time only where the host keeps one and it is the older: a file whose times were
  // kept when it was copied changed before it was born here. The open may have taken it already.
  if (f.birthSeen == DosBirthSeen::kNotAsked) {
    struct statx sx{};
    f.birthSeen = DosBirthSeen::kNone;
    if (statx(f.fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
      f.openedBirth = sx.stx_btime.tv_sec;
      f.birthSeen = DosBirthSeen::kBorn;
    }
  }
  if (f.birthSeen == DosBirthSeen::kBorn && f.openedBirth < when)
    when = static_cast<time_t>(f.openedBirth);
  return PackedStamp(when, stamp) ? kOk : kAccessDenied;
}

int DosLookAtEntry(const DosDirectory& dir, std::string_view name, std::int64_t& size,
                   std::uint32_t& changedStamp) {
  char spelt[NAME_MAX + 1];  // the name as the host wants it, ended by a NUL
  std::string host;          // the entry's host path, for the faults of a test mode
  if (int err = SpellEntry(dir, name, spelt, host); err != kOk) return err;
  struct stat st;
  if (fstatat(dir.fd, spelt, &st, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorFromErrno(errno);
  // Only a regular file that may be opened for reading and that someone may write counts, as an
  // attached file does: a link, FIFO, device or directory is never followed or opened.
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return kAccessDenied;
  if (faccessat(dir.fd, spelt, R_OK, AT_EACCESS) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  return PackedStamp(st.st_ctim.tv_sec, changedStamp) ? kOk : kAccessDenied;
}

int DosStatEntry(const DosDirectory& dir, std::string_view name, DosEntryStatus& status) {
  char spelt[NAME_MAX + 1];
  std::string host;
  if (int err = SpellEntry(dir, name, spelt, host); err != kOk) return err;
  struct stat st;
  if (fstatat(dir.fd, spelt, &st, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorFromErrno(errno);
  status.regular = S_ISREG(st.st_mode);
  status.size = status.regular ? static_cast<std::int64_t>(st.st_size) : 0;
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  status.id =
      DosFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return kOk;
}

}  // namespace qln
