// Files written under a temporary name and put in place whole: a report file renamed over the
// old one, a notification given its number by an operation that never replaces anything, and the
// temporary files of a killed run removed by a later one.
#include "dosfs/dostemp.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "dosfs/dospath.h"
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
// A temporary file of this naming that nobody changed for this long was left by a killed run.
constexpr std::int64_t kStaleSeconds = 10 * 60;

bool IsTemporaryName(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() &&
         name.substr(0, kTempPrefix.size()) == kTempPrefix &&
         name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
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

// Whether the index of the host directory holds it as it is now.
bool IndexIsCurrent(DosFs& fs, const std::string& hostDir) {
  auto it = fs.dirs.find(hostDir);
  return it != fs.dirs.end() && IndexCurrent(hostDir, it->second);
}

int WriteError(int err) {
  return err == EIO || err == ENOSPC || err == EDQUOT || err == EFBIG ? kDiskWrite
                                                                      : DosErrorFromErrno(err);
}

// Removes the stale temporary files of a host directory, once per run for each directory.
int Tidy(DosFs& fs, const std::string& hostDir) {
  if (std::find(fs.tidied.begin(), fs.tidied.end(), hostDir) != fs.tidied.end()) return 0;
  fs.tidied.push_back(hostDir);
  // A file old enough to be stale was there when the index was read, so any index of the
  // directory will do; only without one is the directory read.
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
    if (st.st_mtim.tv_sec > now.tv_sec - kStaleSeconds) continue;  // a run may still write it
    if (unlink(path.c_str()) == 0) stale.emplace_back(name);
  }
  for (const std::string& name : stale) NoteRemoved(fs, hostDir, name);
  return static_cast<int>(stale.size());
}

// Creates a new temporary file in the host directory, never through anything already there.
// 0 or an errno value; a fault of the test mode gives its DOS error as fault.
int CreateTemporary(DosFs& fs, const std::string& hostDir, std::string_view hint, DosFile& out,
                    int& fault) {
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
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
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

// Writes out what the file gathered, flushes it to disk and closes it. 0 or a DOS error.
int SyncAndClose(DosFile& f) {
  int rc = DosFlush(f);
  if (rc == kOk && fsync(f.fd) != 0 && errno != EINVAL) rc = WriteError(errno);
  int closed = DosClose(f);
  return rc != kOk ? rc : closed;
}

// Flushes a directory's entries to disk, so that a name just given survives a power loss.
void SyncDirectory(const std::string& hostDir) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Records that the temporary file went to the name target in the same directory.
void NoteRenamed(DosFs& fs, const std::string& hostDir, const std::string& temporary,
                 const std::string& target, bool trusted) {
  NoteRemoved(fs, hostDir, LastComponent(temporary));
  NoteCreated(fs, hostDir, LastComponent(target), trusted);
}

}  // namespace

int DosCreateReplacing(DosFs& fs, std::string_view dosPath, DosFile& out) {
  ResolvedPath target = ResolvePath(fs, dosPath, NewName::kLowerCase);
  if (target.presence == Presence::kNoDirectory) return kPathNotFound;
  struct stat old;
  const bool exists = lstat(target.host.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return kAccessDenied;
  int fault = kOk;
  if (int err = CreateTemporary(fs, target.parent, target.name, out, fault); err != 0)
    return fault != kOk ? fault : err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  // The new file is readable by whoever could read the old one.
  if (exists && S_ISREG(old.st_mode)) fchmod(out.fd, old.st_mode & 0777);
  out.targetPath = std::move(target.host);
  return kOk;
}

int DosCommit(DosFs& fs, DosFile& f) {
  if (f.fd < 0) return kInvalidHandle;
  if (f.targetPath.empty()) {  // not a temporary file: closed where it is
    DosClose(f);
    return kInvalidHandle;
  }
  int rc = SyncAndClose(f);
  const std::string dir = Parent(f.targetPath);
  const bool trusted = IndexIsCurrent(fs, dir);
  if (rc == kOk) rc = DosFaultFor(f.test, DosCall::kRename, f.targetPath);
  if (rc == kOk && rename(f.hostPath.c_str(), f.targetPath.c_str()) != 0)
    rc = DosErrorFromErrno(errno);
  if (rc != kOk) {
    DosDiscard(fs, f);
    return rc;
  }
  NoteRenamed(fs, dir, f.hostPath, f.targetPath, trusted);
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
  if (err == 0) return kOk;
  if (fault != kOk) return fault;
  return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err);
}

int DosPublish(DosFs& fs, DosFile& f, std::string_view dosPath) {
  if (f.hostPath.empty()) return kInvalidHandle;
  if (f.fd >= 0)
    if (int rc = SyncAndClose(f); rc != kOk) return rc;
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
  NoteRenamed(fs, path.parent, f.hostPath, path.host, trusted);
  SyncDirectory(path.parent);
  f.hostPath = std::move(path.host);
  return kOk;
}

int DosRemoveStaleTemporaries(DosFs& fs, std::string_view dosDir) {
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (!dir.found()) return 0;
  return Tidy(fs, dir.host);
}

}  // namespace qln
