// DOS path texts mapped to host paths: drives, separators, and names matched without regard to
// case through the directory indexes.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosenv.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosindex.h"

namespace qln {

/// What is known of the last component of a mapped path.
enum class Presence {
  kFound,        ///< an entry of that name exists in some case
  kMissing,      ///< its directory was read and holds no such entry in any case
  kNoDirectory,  ///< a directory on the way does not exist
  kUnknown,      ///< its directory could not be read
};

/// How the last component is spelt on the host when no entry of that name exists.
enum class NewName { kAsGiven, kLowerCase };

/// A DOS path text mapped to the host.
struct ResolvedPath {
  std::string host;    ///< the host path
  std::string parent;  ///< the host directory that holds the last component
  std::string name;    ///< the last component as it is (or would be) spelt on the host
  Presence presence = Presence::kFound;
  EntryKind kind = kEntryUnresolved;  ///< of the entry found, as its directory's read saw it
  int parentFd = -1;  ///< the parent directory as its index holds it open; -1 when not held
  bool found() const { return presence == Presence::kFound; }
};

/// The host path of name in the host directory dir.
std::string Join(const std::string& dir, std::string_view name);
/// The host directory that holds a host path: "." for a bare name, "/" for one at the root.
std::string Parent(const std::string& path);
/// The name with the ASCII letters A to Z made small, the key of a directory index.
std::string FoldCase(std::string_view name);
/// Maps a DOS path text to the host, each component matched exactly, else without regard to case.
ResolvedPath ResolvePath(DosFs& fs, std::string_view dosPath, NewName newName);
/// The DOS error of a failed operation on a mapped path: a missing entry is "path not found"
/// when the directory that should hold it is missing too.
int PathError(int err, const ResolvedPath& path);
/// The host path that a DOS path text names (existing entries matched without regard to case).
std::string HostPath(DosFs& fs, std::string_view dosPath);
/// Takes the current directory once, for every later relative path of this file layer (the
/// program never changes its current directory while it runs).
void DosTakeCurrentDirectory(DosFs& fs);
/// Takes the host directories that the drive letters stand for, once for every later path of
/// this file layer: QLN_DRIVE_X of the environment as the run read it for drive X when set
/// (relative to the current directory), else the root. A layer that took none has every drive
/// stand for the root.
void DosTakeDrives(DosFs& fs, const Environment& env);
/// Lets drive letter stand for hostDir in this file layer, as a test sets its drives instead of
/// the environment; the drives not set stand for the root.
void DosSetDrive(DosFs& fs, char letter, std::string_view hostDir);
/// Starts the file layer of another thread like fs: the same drives and test mode, the current
/// directory taken once.
void DosStartLayerLike(DosFs& layer, DosFs& fs);
}  // namespace qln