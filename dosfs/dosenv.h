// The environment variables the program reads, read once, when it starts, in the form DOS gives
// them: PATH's entries joined by ";", the others as they are.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qln {

/// The values of the program's environment variables; each empty when unset.
struct Environment {
  std::string qln;       ///< QLN: the directory list of the program's own files
  std::string path;      ///< PATH in DOS form: "." for an empty entry, ";" between entries
  std::string pointNet;  ///< POINTNET: the net number of this system's points
  std::string threads;   ///< QLN_THREADS: the threads that read ahead
  std::string lockWait;  ///< QLN_LOCK_WAIT: the seconds to wait for another run's lock
  std::array<std::string, 26> drives;  ///< QLN_DRIVE_A to QLN_DRIVE_Z: a drive's host directory
};

/// Reads every variable of the record from the process environment.
Environment ReadEnvironment();
/// The directory list that the variable named variable holds ("QLN" or "PATH"); empty for any
/// other name.
std::string_view DirectoryList(const Environment& env, std::string_view variable);

}  // namespace qln
