// The environment in DOS form, and the search of a file along a directory list.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// The value of an environment variable as the program sees it: PATH in DOS form (entries
/// joined by ";"), others as they are; empty when unset.
std::string DosEnvironment(std::string_view name);

/// The path of the first candidate that exists and is not a directory: the name itself, then
/// each directory of the ";"-separated list joined with "\" (unless it ends in "\" or ":").
/// Empty when none exists.
std::string FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList);
/// One of the program's own files (NAMES.QLN, COLORS.QLN): along the list of the environment
/// variable searchVariable, else beside the configuration file configPath; empty when neither
/// has it.
std::string OwnFileSearch(DosFs& fs, std::string_view name, std::string_view searchVariable,
                          std::string_view configPath);

}  // namespace qln
