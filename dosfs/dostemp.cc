// Files written under a temporary name and put in place whole: a report file renamed over the
// old one, a notification given its number by an operation that never replaces anything, and the
// temporary files of a run that has gone removed by a later one. The writer of a temporary file
// holds a lock on it while the file lives, so a later run can tell a live run's file from one
// left behind.
#include "dosfs/dostemp.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "dosfs/dospath.h"
#include "dosfs/dostarget.h"
#include "dosfs/dostest.h"

namespace qln {
namespace {

// Every temporary file of the program is named ".qln-" ... ".tmp": hidden from listings, and
// never "*.MSG" in any case, so no mail software takes one for a message.
constexpr std::string_view kTempPrefix = ".qln-";
constexpr std::string_view kTempSuffix = ".tmp";
// The part of a target's name a temporary name carries, so that a sysop can tell what it was for.
constexpr std::size_t kNameHintLength = 64;
// Names tried before the creation of a temporary file gives up (each is random).
constexpr int kNameTries = 100;
// A temporary file changed this recently may be one that its writer has just created and not yet
// locked: left alone even when its lock is free.
constexpr std::int64_t kJustCreatedSeconds = 2;

bool IsTemporaryName(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() &&
         name.substr(0, kTempPrefix.size()) == kTempPrefix &&
         name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Eight hexadecimal digits that another process cannot guess.
std::string RandomTag() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    value = static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(getpid() << 16);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) tag[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return tag;
}

// Whether the temporary file at path was left behind by a writer that has gone: its writer's
// lock can be taken, and it is still the file that was looked at. Never opened through a link,
// never anything but a regular file.
bool LeftBehind(const std::string& path, const struct stat& seen, const timespec& now) {
  if (seen.st_mtim.tv_sec > now.tv_sec - kJustCreatedSeconds) return false;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  const bool free = fstat(fd, &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
                    S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Removes the temporary files of a host directory that their writers left behind (a run that
// was killed), once per run for each directory. A file whose writer still holds it (a run paused
// at a key, or stopped) is left, whatever its age.
int Tidy(DosFs& fs, const std::string& hostDir) {
  if (std::find(fs.tidied.begin(), fs.tidied.end(), hostDir) != fs.tidied.end()) return 0;
  fs.tidied.push_back(hostDir);
  // A file left behind was there when the index was read, so any index of the directory will do;
  // only without one is the directory read.
  auto it = fs.dirs.find(hostDir);
  if ((it == fs.dirs.end() || !it->second.valid) &&
      ReadDirectory(fs, hostDir, nullptr, nullptr) != 0)
    return 0;
  const DirIndex& index = fs.dirs[hostDir];
  std::vector<std::string> stale;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  for (std::size_t e = 0; e < index.entries.size(); ++e) {
    std::string_view name = IndexName(index, e);
    if (index.entries[e].removed || !IsTemporaryName(name)) continue;
    std::string path = Join(hostDir, name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!LeftBehind(path, st, now)) continue;
    if (unlink(path.c_str()) == 0) stale.emplace_back(name);
  }
  for (const std::string& name : stale) NoteRemoved(fs, hostDir, name);
  return static_cast<int>(stale.size());
}

// Creates a new temporary file in the host directory, never through anything already there, and
// locks it at once for as long as it is open. 0 or an errno value; a fault of the test mode gives
// its DOS error as fault.
int CreateTemporary(DosFs& fs, const std::string& hostDir, std::string_view hint, DosFile& out,
                    int& fault, mode_t mode = 0666) {
  Tidy(fs, hostDir);
  std::string stem(kTempPrefix);
  if (!hint.empty()) {
    stem += hint.substr(0, kNameHintLength);
    stem += '-';
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = stem + RandomTag() + std::string(kTempSuffix);
    std::string path = Join(hostDir, name);
    const bool trusted = IndexIsCurrent(fs, hostDir);
    fault = DosFaultFor(fs.test, DosCall::kCreate, path);
    if (fault != kOk) return -1;
    int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    flock(fd, LOCK_EX | LOCK_NB);  // new and unnamed to anyone else: nobody else holds it
    NoteCreated(fs, hostDir, name, trusted);
    DosCountOpen(fs.test);
    out.test = fs.test;
    out.fd = fd;
    out.hostPath = std::move(path);
    out.openedSize = -1;
    return 0;
  }
  return EEXIST;
}

// Writes out what the file gathered and flushes it to disk; the file stays open, and so locked,
// until it has its name. 0 or a DOS error.
int SyncOpen(DosFile& f) {
  int rc = DosFlush(f);
  if (rc == kOk && fsync(f.fd) != 0 && errno != EINVAL) rc = DosWriteErrorFromErrno(errno);
  return rc;
}

// Flushes a directory's entries to disk, so that a name just given survives a power loss.
void SyncDirectory(const std::string& hostDir) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Gives a new file the old one's owner and group where the host allows (root always; another
// user its group when it belongs to that group, else the host refuses and the file keeps the
// user's own), then its permission bits (after the change of owner, which may clear some).
void KeepOwnerAndMode(int fd, const struct stat& old) {
  const bool root = geteuid() == 0;
  if (root || old.st_gid != getegid())
    if (fchown(fd, root ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0) {
      // the group is not the user's to give: the file stays the user's own
    }
  fchmod(fd, old.st_mode & 0777);
}

}  // namespace

void DosGiveNewFile(int fd, const std::string& hostDir, bool groupWrite) {
  struct stat dir;
  if (stat(hostDir.c_str(), &dir) != 0) return;
  // Run as root in a directory of another user, the file is that user's, as if the user had made
  // it; otherwise it takes the directory's group where the user belongs to that group.
  const bool root = geteuid() == 0;
  if (root ? dir.st_uid != 0 : dir.st_gid != getegid())
    if (fchown(fd, root ? dir.st_uid : static_cast<uid_t>(-1), dir.st_gid) != 0) {
      // not a group of this user's: the file keeps the user's own
    }
  struct stat st;
  if (groupWrite && (dir.st_mode & S_IWGRP) != 0 && fstat(fd, &st) == 0)
    fchmod(fd, (st.st_mode & 0777) | S_IRGRP | S_IWGRP);
}

int DosCreateHostTemporary(DosFs& fs, const std::string& hostDir, std::string_view hint,
                           DosFile& out, mode_t mode) {
  int fault = kOk;
  const int err = CreateTemporary(fs, hostDir, hint, out, fault, mode);
  return fault != kOk ? EIO : err;
}

int DosCreateReplacing(DosFs& fs, std::string_view dosPath, DosFile& out) {
  ResolvedPath target;
  if (dosPath != "-") target = ResolvePath(fs, dosPath, NewName::kLowerCase);
  // What the name stands for decides first: a stream, no file or a FIFO is written where it is,
  // and anything else that is not a regular file is never replaced.
  const WriteTargetSeen seen = SeeWriteTarget(dosPath, target.host);
  if (seen.target == WriteTarget::kRefused) return seen.error;
  if (seen.target != WriteTarget::kReplace) {
    if (int fault = DosFaultFor(fs.test, DosCall::kCreate, target.host); fault != kOk) return fault;
    int error = kOk;
    const int fd = OpenInPlace(seen, target.host, error);
    if (fd < 0) return error;
    DosTakeOpened(fs, fd, std::move(target.host), out);
    return kOk;
  }
  if (target.presence == Presence::kNoDirectory) return kPathNotFound;
  struct stat old;
  const bool exists = lstat(target.host.c_str(), &old) == 0;
  int fault = kOk;
  if (int err = CreateTemporary(fs, target.parent, target.name, out, fault); err != 0)
    return fault != kOk ? fault : err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  // The new file is the old one's (its readers, such as a BBS showing a report, go on reading
  // it); a file made where there was none is given as a new file is.
  if (exists && S_ISREG(old.st_mode)) {
    KeepOwnerAndMode(out.fd, old);
  } else {
    DosGiveNewFile(out.fd, target.parent, false);
  }
  out.targetPath = std::move(target.host);
  return kOk;
}

WriteTargetLook DosLookAtWriteTarget(DosFs& fs, std::string_view dosPath) {
  ResolvedPath target;
  if (dosPath != "-") target = ResolvePath(fs, dosPath, NewName::kLowerCase);
  const WriteTargetSeen seen = SeeWriteTarget(dosPath, target.host);
  if (seen.target == WriteTarget::kRefused)
    return seen.error == kNotRegularFile ? WriteTargetLook::kNotRegular
                                         : WriteTargetLook::kDirectory;
  if (seen.target != WriteTarget::kReplace) return WriteTargetLook::kWritable;
  struct stat dir;
  if (target.presence == Presence::kNoDirectory || stat(target.parent.c_str(), &dir) != 0 ||
      !S_ISDIR(dir.st_mode))
    return WriteTargetLook::kNoDirectory;
  return access(target.parent.c_str(), W_OK) == 0 ? WriteTargetLook::kWritable
                                                  : WriteTargetLook::kDirectoryNotWritable;
}

int DosCommit(DosFs& fs, DosFile& f) {
  if (f.fd < 0) return kInvalidHandle;
  if (f.targetPath.empty()) return DosClose(f);  // written where it is: a stream, a FIFO
  // Renamed while still open, and so still locked: no other run takes it for one left behind.
  int rc = SyncOpen(f);
  const std::string dir = Parent(f.targetPath);
  const bool trusted = IndexIsCurrent(fs, dir);
  if (rc == kOk) rc = DosFaultFor(f.test, DosCall::kRename, f.targetPath);
  // What took the target's place since the file was made is looked at again, just before the
  // rename: it is replaced only while it is still a regular file, a link or nothing.
  if (const WriteTargetSeen now = SeeWriteTarget("", f.targetPath);
      rc == kOk && now.target != WriteTarget::kReplace)
    rc = now.error != kOk ? now.error : kNotRegularFile;
  if (rc == kOk && rename(f.hostPath.c_str(), f.targetPath.c_str()) != 0)
    rc = DosErrorFromErrno(errno);
  if (rc != kOk) {
    DosDiscard(fs, f);
    return rc;
  }
  DosCountCommit(f.test);
  DosClose(f);  // written out and flushed already: the lock goes with the descriptor
  NoteRenamed(fs, dir, LastComponent(f.hostPath), LastComponent(f.targetPath), trusted);
  SyncDirectory(dir);
  f.hostPath = std::move(f.targetPath);
  f.targetPath.clear();
  return kOk;
}

void DosDiscard(DosFs& fs, DosFile& f) {
  if (f.fd >= 0) {
    f.pending.clear();  // what it gathered is not wanted any more
    DosClose(f);
  }
  // Only a file of the temporary naming is ever removed here.
  const std::string name = LastComponent(f.hostPath);
  if (IsTemporaryName(name) && unlink(f.hostPath.c_str()) == 0)
    NoteRemoved(fs, Parent(f.hostPath), name);
  f.hostPath.clear();
  f.targetPath.clear();
}

int DosCreateTemporary(DosFs& fs, std::string_view dosDir, DosFile& out) {
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (!dir.found()) return kPathNotFound;
  int fault = kOk;
  int err = CreateTemporary(fs, dir.host, "", out, fault);
  if (err == 0) {
    DosGiveNewFile(out.fd, dir.host, true);
    return kOk;
  }
  if (fault != kOk) return fault;
  return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err);
}

int DosPublish(DosFs& fs, DosFile& f, std::string_view dosPath) {
  if (f.hostPath.empty()) return kInvalidHandle;
  // The file stays open, and so locked, until it has its name.
  if (f.fd >= 0)
    if (int rc = SyncOpen(f); rc != kOk) return rc;
  ResolvedPath path = ResolvePath(fs, dosPath, NewName::kLowerCase);
  if (path.found()) return kFileExists;
  if (path.presence == Presence::kNoDirectory) return kPathNotFound;
  // The name was just found missing by an index read now or provably current, so that index holds
  // the directory and, with the rename noted, stays current under the directory's new stamps.
  const bool trusted = path.presence == Presence::kMissing;
  if (int fault = DosFaultFor(f.test, DosCall::kRename, path.host); fault != kOk) return fault;
  // Renaming without replacing is one step; where the file system cannot, a second link to the
  // file is made (which fails as well when the name is taken) and the temporary name removed.
  if (renameat2(AT_FDCWD, f.hostPath.c_str(), AT_FDCWD, path.host.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
      err = link(f.hostPath.c_str(), path.host.c_str()) == 0 ? 0 : errno;
      if (err == 0) unlink(f.hostPath.c_str());
    }
    if (err == EEXIST) return kFileExists;
    if (err != 0) return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  }
  NoteRenamed(fs, path.parent, LastComponent(f.hostPath), LastComponent(path.host), trusted);
  SyncDirectory(path.parent);
  f.hostPath = std::move(path.host);
  if (f.fd >= 0) DosClose(f);  // written out and flushed already
  return kOk;
}

int DosRemoveStaleTemporaries(DosFs& fs, std::string_view dosDir) {
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (!dir.found()) return 0;
  return Tidy(fs, dir.host);
}

}  // namespace qln
