// Inside the file layer: DOS path texts mapped to host paths through per-directory indexes.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

#include "platform/dosfs.h"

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
  bool found() const { return presence == Presence::kFound; }
};

/// The name with the ASCII letters A to Z made small, the key of a directory index.
std::string FoldCase(std::string_view name);
/// Maps a DOS path text to the host, each component matched exactly, else without regard to case.
ResolvedPath ResolvePath(DosFs& fs, std::string_view dosPath, NewName newName);
/// Drops what the index of a host directory knows, so that the next lookup reads it again.
void ForgetDirectory(DosFs& fs, const std::string& hostDir);
/// Records in the index a file that the program created in the host directory.
void NoteCreated(DosFs& fs, const std::string& hostDir, const std::string& name);
/// Records in the index a file that the program removed from the host directory.
void NoteRemoved(DosFs& fs, const std::string& hostDir, const std::string& name);

/// Called once per entry while a directory is read: the entry and the directory's descriptor.
using EntryVisitor = void (*)(const dirent& entry, int dirFd, void* context);
/// Reads a host directory afresh into its index, in the directory's own order, handing each
/// entry to visit when given. 0 or the errno of the failure.
int ReadDirectory(DosFs& fs, const std::string& hostDir, EntryVisitor visit, void* context);

}  // namespace qln
