// A DOS path text split into the directory that holds it and its name, at its last separator.
#pragma once

#include <string_view>

namespace qln {

/// The two parts of a path: the directory with its separator ("C:\NET\", "/var/spool/") and the
/// name after it. A path without a separator is all name, with an empty directory (a drive's
/// colon is no separator: "C:QLN.CFG" is all name).
struct DosPathParts {
  std::string_view dir;
  std::string_view name;
};

/// Splits a DOS path (or a host path) after its last "\" or "/".
DosPathParts SplitDosPath(std::string_view path);

}  // namespace qln
