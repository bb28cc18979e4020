// A file the program keeps in place and changes within (the run history's database): never a
// link followed or anything but a regular file taken, created exclusively with the owner rule of
// the files a run makes, and set aside whole, never replaced.
#pragma once

#include <string>

namespace qln {

/// Makes sure hostPath is a regular file of its own name: one missing is created empty and
/// exclusively (never through a link), readable and writable by its owner and, where the
/// directory's group may write the directory, by that group, and given as DosGiveNewFile gives;
/// created tells whether it was. 0, or an errno value: ELOOP for a link at the name, EINVAL for
/// any other entry that is not a regular file (a device, a directory, a FIFO), ENOENT when the
/// directory is missing, EACCES when it may not be written.
int DosKeepOwnFile(const std::string& hostPath, bool& created);
/// Whether hostPath names a regular file (not through a link): 0, ENOENT when nothing is there,
/// ELOOP for a link, EINVAL for any other entry.
int DosOwnFileThere(const std::string& hostPath);
/// Gives the file hostPath the new name hostPath + suffix by an operation that never replaces
/// anything (EEXIST when that name is taken), so that nothing of it is lost. 0 or an errno value.
int DosSetAside(const std::string& hostPath, const std::string& suffix);

}  // namespace qln
