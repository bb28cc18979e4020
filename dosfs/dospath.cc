// DOS path texts mapped to host paths: drives, separators, and names matched without regard to
// case through one index per host directory.
#include "dosfs/dospath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dosfs/doserror.h"
#include "util/text.h"

namespace qln {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

// Every drive standing for the root, in a layer that was given no drives.
void TakeRootDrives(DosFs& fs) {
  fs.driveRoots.fill("/");
  fs.drivesTaken = true;
}

// A drive's host directory as it is kept: relative to the current directory, without a
// trailing "/"; the root when empty.
std::string DriveDirectory(const DosFs& fs, std::string_view dir) {
  if (dir.empty()) return "/";
  std::string root(dir);
  if (root[0] != '/') root = Join(CurrentDirectory(fs), root);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The host directory a drive letter stands for.
const std::string& DriveRoot(DosFs& fs, char letter) {
  if (!fs.drivesTaken) TakeRootDrives(fs);
  return fs.driveRoots[static_cast<unsigned char>(UpperChar(letter) - 'A')];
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
  if (err != 0)
    return err == ENOENT || err == ENOTDIR ? Presence::kNoDirectory : Presence::kUnknown;
  DirIndex& again = fs.dirs[dir];
  dirFd = again.fd;
  return found(again) ? Presence::kFound : Presence::kMissing;
}

}  // namespace

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Parent(const std::string& path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = LowerChar(c);
  return out;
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

void DosTakeCurrentDirectory(DosFs& fs) { fs.currentDir = CurrentDirectory(); }

void DosTakeDrives(DosFs& fs, const Environment& env) {
  for (std::size_t d = 0; d < env.drives.size(); ++d)
    fs.driveRoots[d] = DriveDirectory(fs, env.drives[d]);
  fs.drivesTaken = true;
}

void DosSetDrive(DosFs& fs, char letter, std::string_view hostDir) {
  if (!fs.drivesTaken) TakeRootDrives(fs);
  fs.driveRoots[static_cast<unsigned char>(UpperChar(letter) - 'A')] = DriveDirectory(fs, hostDir);
}

void DosStartLayerLike(DosFs& layer, DosFs& fs) {
  if (!fs.drivesTaken) TakeRootDrives(fs);
  layer.driveRoots = fs.driveRoots;
  layer.drivesTaken = true;
  layer.test = fs.test;
  DosTakeCurrentDirectory(layer);
}

std::string HostPath(DosFs& fs, std::string_view dosPath) {
  return ResolvePath(fs, dosPath, NewName::kAsGiven).host;
}

int PathError(int err, const ResolvedPath& path) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(path.parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  }
  return DosErrorFromErrno(err);
}

}  // namespace qln
