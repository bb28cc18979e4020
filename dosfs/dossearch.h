// The search of a file along a directory list, and of the program's own files.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// The path of the first candidate that exists and is not a directory: the name itself, then
/// each directory of the ";"-separated list joined with "\" (unless it ends in "\" or ":").
/// Empty when none exists.
std::string FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList);
/// One of the program's own files (NAMES.QLN, COLORS.QLN): along directoryList (the list of the
/// configuration's search variable), else beside the configuration file configPath; empty when
/// neither has it.
std::string OwnFileSearch(DosFs& fs, std::string_view name, std::string_view directoryList,
                          std::string_view configPath);

}  // namespace qln
