// The split at the last separator, either of DOS's or the host's.
#include "dosfs/dossplit.h"

namespace qln {

DosPathParts SplitDosPath(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return DosPathParts{std::string_view(), path};
  return DosPathParts{path.substr(0, cut + 1), path.substr(cut + 1)};
}

}  // namespace qln
