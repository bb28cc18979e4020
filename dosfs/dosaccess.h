// What the host allows on a path, asked without opening or changing anything: for the check of
// a configuration and for the program's own directory.
#pragma once

#include <string>
#include <string_view>

namespace qln {

struct DosFs;

/// A path as the host has it, and what the program's effective ids may do there.
struct PathAccess {
  std::string host;        ///< the host path the DOS path maps to
  bool exists = false;     ///< an entry of that name is there, links followed
  bool directory = false;  ///< it is a directory
  bool readable = false;   ///< a file may be read, a directory listed
  bool writable = false;   ///< a file may be written, entries created in a directory
  int error = 0;           ///< the DOS error of the look when it does not exist
};

/// Looks at the entry a DOS path names (matched without regard to case) without opening it.
PathAccess DosAccess(DosFs& fs, std::string_view dosPath);
/// The last component as the host spells it: the existing entry's name (in any case), or the
/// name a file created there would get (in lower case when none exists).
std::string DosRealName(DosFs& fs, std::string_view dosPath);
/// A path as messages name it: a host-form path with its last component by its real name (the
/// directories as written), any other as it is.
std::string DosShownPath(DosFs& fs, std::string_view dosPath);
/// Why access was denied on a path when a group is the reason: the path, or the nearest
/// directory above it, belongs to a group that may do more there than others may and that the
/// run's user is not in. "the directory is group ftn's; this run's user is not in it" (the
/// group's number when it has no name), or empty when no group explains the denial.
std::string DosGroupDenial(DosFs& fs, std::string_view dosPath);
/// The names of the run's effective user and group ("qln", "qln"; the numbers when they have no
/// name), as a command that makes a directory for the run names them.
std::string DosRunUserName();
std::string DosRunGroupName();
/// The host directory the running program was started from ("/usr/bin"), or empty when the
/// host does not tell.
std::string DosProgramDirectory();

}  // namespace qln
