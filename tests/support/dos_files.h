// File-layer procedures that only the tests use: a file created or emptied in place (the program
// itself writes whole files under a temporary name), a file removed by its DOS name, and the
// names a wildcard matches without the directory kept open.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "dosfs/dospath.h"

namespace qln {

/// Creates a file, emptying an existing one in place (it keeps its name); a new file gets its
/// last component in lower case, and the directory's index notes it. 0 or a DOS error.
inline int DosCreate(DosFs& fs, std::string_view dosPath, DosFile& out) {
  ResolvedPath path = ResolvePath(fs, dosPath, NewName::kLowerCase);
  int fd = open(path.host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return PathError(errno, path);
  if (!path.found()) NoteCreated(fs, path.parent, path.name, path.presence == Presence::kMissing);
  out = DosFile{};
  out.fd = fd;
  out.hostPath = std::move(path.host);
  out.test = fs.test;
  return kOk;
}

/// Removes a file by its DOS name, and the directory's index notes it. 0 or a DOS error.
inline int DosRemove(DosFs& fs, std::string_view dosPath) {
  ResolvedPath path = ResolvePath(fs, dosPath, NewName::kAsGiven);
  int err = unlink(path.host.c_str()) == 0 ? 0 : errno;
  if (err == ENOENT && path.found()) {  // gone or renamed behind the index's back: look again
    ForgetDirectory(fs, path.parent);
    path = ResolvePath(fs, dosPath, NewName::kAsGiven);
    err = unlink(path.host.c_str()) == 0 ? 0 : errno;
  }
  if (err != 0) return PathError(err, path);
  NoteRemoved(fs, path.parent, path.name);
  return kOk;
}

/// The names of the regular files in dosDir that pattern matches, as DosListDirectory gives
/// them; the directory is closed again. 0 or a DOS error.
inline int DosListFiles(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                        std::vector<std::string>& names) {
  DosDirectory dir;
  return DosListDirectory(fs, dosDir, pattern, dir, names);
}

}  // namespace qln
