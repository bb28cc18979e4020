// DOS path texts mapped to host paths: drives, separators, and names matched without regard to
// case through one index per host directory.
#include "dosfs/dospath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qln {
namespace {

// A directory whose modification time lies this close to the moment it was read may still
// change without its time moving (coarse file-system clocks), so its index is not trusted
// on a miss.
constexpr std::int64_t kSettleNs = 3'000'000'000;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The current directory as the file layer took it, else as the host gives it now.
std::string CurrentDirectory(const DosFs& fs) {
  return fs.currentDir.empty() ? CurrentDirectory() : fs.currentDir;
}

// The host directory a drive letter stands for: QLN_DRIVE_X when set, else the root.
std::string DriveRoot(const DosFs& fs, char letter) {
  std::string variable = "QLN_DRIVE_";
  variable += UpperChar(letter);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return "/";
  std::string root = value;
  if (root[0] != '/') root = Join(CurrentDirectory(fs), root);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Looks a component up in a host directory: exact spelling first, else the first case
// variant in byte order. The index is read on first use and again on a miss unless the
// directory provably did not change since. dirFd is the directory as the index looked in holds it
// open, -1 when it holds none; an index read for the last component of a path holds it.
Presence Lookup(DosFs& fs, const std::string& dir, std::string_view component, bool last,
                std::string& out, EntryKind& kind, int& dirFd) {
  dirFd = -1;
  auto it = fs.dirs.find(dir);
  bool fresh = false;
  if (it == fs.dirs.end() || !it->second.valid) {
    int err = ReadDirectory(fs, dir, nullptr, nullptr, last);
    if (err != 0) {
      if (err == ENOENT || err == ENOTDIR) return Presence::kNoDirectory;
      struct stat st;  // unreadable directory: only the exact name can be tried
      if (lstat(Join(dir, component).c_str(), &st) != 0) return Presence::kUnknown;
      out = component;
      kind = kEntryUnresolved;
      return Presence::kFound;
    }
    it = fs.dirs.find(dir);
    fresh = true;
  }
  auto found = [&](DirIndex& index) {
    long e = IndexFind(index, component);
    if (e < 0) return false;
    out = IndexName(index, static_cast<std::size_t>(e));
    kind = static_cast<EntryKind>(index.entries[static_cast<std::size_t>(e)].kind);
    return true;
  };
  dirFd = it->second.fd;
  if (found(it->second)) return Presence::kFound;
  if (fresh || IndexCurrent(dir, it->second)) return Presence::kMissing;
  int err = ReadDirectory(fs, dir, nullptr, nullptr, last);
  dirFd = -1;
  if (err != 0) return err == ENOENT || err == ENOTDIR ? Presence::kNoDirectory : Presence::kUnknown;
  DirIndex& again = fs.dirs[dir];
  dirFd = again.fd;
  return found(again) ? Presence::kFound : Presence::kMissing;
}

// Closes the directory an index holds open, if it holds one.
void Release(DosFs& fs, DirIndex& index) {
  if (index.fd < 0) return;
  close(index.fd);
  index.fd = -1;
  --fs.heldDirectories;
}

// Drops the index of a host directory and the directory it holds open.
void Drop(DosFs& fs, const std::string& hostDir) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end()) return;
  Release(fs, it->second);
  fs.dirs.erase(it);
}

void TakeStamps(DirIndex& index, const struct stat& st) {
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.modifiedNs = Nanoseconds(st.st_mtim);
  index.changedNs = Nanoseconds(st.st_ctim);
}

}  // namespace

std::string Parent(const std::string& path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = FoldChar(c);
  return out;
}

int ReadDirectory(DosFs& fs, const std::string& hostDir, EntryVisitor visit, void* context,
                  bool hold) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    Drop(fs, hostDir);
    return err;
  }
  int err = ReadDirectoryAt(fs, hostDir, fd, visit, context);
  // The index keeps the very directory it was read from, so that what it lists is looked at
  // there and not wherever the path leads later.
  if (err == 0 && hold && fs.heldDirectories < kMaxHeldDirectories) {
    fs.dirs[hostDir].fd = fd;
    ++fs.heldDirectories;
  } else {
    close(fd);
  }
  return err;
}

int ReadDirectoryAt(DosFs& fs, const std::string& hostDir, int dirFd, EntryVisitor visit,
                    void* context) {
  DirIndex& index = fs.dirs[hostDir];
  Release(fs, index);  // held for the read before: this one may be of another directory
  IndexClear(index, index.entries.size());
  index.valid = false;
  index.settled = false;
  timespec started;
  clock_gettime(CLOCK_REALTIME, &started);
  // The listing reads through a descriptor of its own, from the first entry; dirFd stays open.
  int own = dup(dirFd);
  DIR* dir = own < 0 ? nullptr : fdopendir(own);
  if (dir == nullptr) {
    int err = errno;
    if (own >= 0) close(own);
    Drop(fs, hostDir);
    return err;
  }
  rewinddir(dir);
  ++fs.directoryReads;
  struct stat st;
  if (fstat(dirfd(dir), &st) == 0) {
    TakeStamps(index, st);
    // Every later change of an entry sets the modification time to the clock of that moment,
    // which an old time cannot equal.
    index.settled = index.modifiedNs < Nanoseconds(started) - kSettleNs;
  }
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = entry->d_type == DT_REG                                    ? kEntryRegular
                     : entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? kEntryUnresolved
                                                                              : kEntryOther;
    // A link named like a message must be followed now: one that leads nowhere takes no number.
    if (kind == kEntryUnresolved && MessageNumberOf(name) >= 0)
      kind = KindOf(dirfd(dir), entry->d_name);
    IndexAppend(index, name, kind);
    if (visit != nullptr) {
      DirEntry& added = index.entries.back();
      EntryKind seen = static_cast<EntryKind>(added.kind);
      visit(name, seen, entry->d_type, dirfd(dir), context);
      added.kind = seen;
    }
  }
  closedir(dir);
  if (err != 0) {
    Drop(fs, hostDir);
    return err;
  }
  IndexBuild(index);
  index.valid = true;
  return 0;
}

ResolvedPath ResolvePath(DosFs& fs, std::string_view dosPath, NewName newName) {
  std::string current;
  std::size_t floor = 1;  // the drive's root is never left by ".."
  std::string_view rest = dosPath;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    current = DriveRoot(fs, dosPath[0]);
    floor = current.size();
    rest = dosPath.substr(2);
  } else if (!dosPath.empty() && IsSeparator(dosPath[0])) {
    current = "/";
  } else {
    current = CurrentDirectory(fs);
  }

  ResolvedPath result;
  // The host path grows in place; the parent is the path as it stood before the last component
  // (npos: the parent of the path itself, after ".", ".." or no component at all).
  std::size_t parentEnd = std::string::npos;
  bool lost = false;  // a directory on the way is missing: nothing further can exist
  std::size_t pos = 0;
  while (pos < rest.size()) {
    if (IsSeparator(rest[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    bool last = rest.find_first_not_of("\\/", end) == std::string_view::npos;
    pos = end;

    if (component == "." || component == "..") {
      if (component == ".." && current.size() > floor) {
        std::size_t cut = current.rfind('/');
        current.resize(std::max(cut == 0 ? std::size_t{1} : cut, floor));
      }
      parentEnd = std::string::npos;
      result.parentFd = -1;
      result.name.clear();
      result.presence = lost ? Presence::kNoDirectory : Presence::kFound;
      result.kind = kEntryUnresolved;
      continue;
    }

    EntryKind kind = kEntryUnresolved;
    int dirFd = -1;
    Presence presence = lost ? Presence::kNoDirectory
                             : Lookup(fs, current, component, last, result.name, kind, dirFd);
    if (presence != Presence::kFound) {
      result.name = component;
      if (last && newName == NewName::kLowerCase) result.name = FoldCase(component);
      if (presence != Presence::kUnknown) lost = true;
    }
    result.presence = presence;
    result.kind = kind;
    result.parentFd = dirFd;
    parentEnd = current.size();
    if (current.empty() || current.back() != '/') current += '/';
    current += result.name;
  }
  result.parent = parentEnd == std::string::npos ? Parent(current) : current.substr(0, parentEnd);
  result.host = std::move(current);
  return result;
}

void ForgetDirectory(DosFs& fs, const std::string& hostDir) { Drop(fs, hostDir); }

void DosTakeCurrentDirectory(DosFs& fs) { fs.currentDir = CurrentDirectory(); }

void DosReleaseDirectories(DosFs& fs) {
  for (auto& [dir, index] : fs.dirs) Release(fs, index);
}

DosFs::~DosFs() { DosReleaseDirectories(*this); }

void NoteCreated(DosFs& fs, const std::string& hostDir, const std::string& name, bool trusted) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end() || !it->second.valid) return;
  DirIndex& index = it->second;
  long e = IndexFind(index, name);
  if (e < 0 || IndexName(index, static_cast<std::size_t>(e)) != name)
    IndexAdd(index, name, kEntryRegular);
  // The index held the whole directory a moment ago and now holds the program's own change too,
  // so it stays current under the directory's new stamps. Only a change by another program in the
  // very same clock tick could hide behind them; for the numbers that is harmless, as creation is
  // exclusive and a number missed is only passed over.
  struct stat st;
  index.settled = trusted && stat(hostDir.c_str(), &st) == 0;
  if (index.settled) TakeStamps(index, st);
}

void NoteRemoved(DosFs& fs, const std::string& hostDir, const std::string& name) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end() || !it->second.valid) return;
  IndexRemove(it->second, name);
  it->second.settled = false;
}

std::string HostPath(DosFs& fs, std::string_view dosPath) {
  return ResolvePath(fs, dosPath, NewName::kAsGiven).host;
}

}  // namespace qln
