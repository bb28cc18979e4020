// The search of a file along a directory list, and of the program's own files.
#include "dosfs/dossearch.h"

#include "dosfs/dosfile.h"
#include "dosfs/dossplit.h"

namespace qln {

std::string FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList) {
  // The path found is kept whole, however deep its directory: a cut path names another file.
  if (DosIsFile(fs, name)) return std::string(name);
  std::size_t start = 0;
  while (start <= directoryList.size()) {
    std::size_t end = directoryList.find(';', start);
    if (end == std::string_view::npos) end = directoryList.size();
    std::string_view dir = directoryList.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // an empty entry names no directory
    std::string candidate(dir);
    if (dir.back() != '\\' && dir.back() != ':') candidate += '\\';
    candidate += name;
    if (DosIsFile(fs, candidate)) return candidate;
  }
  return std::string();
}

namespace {

/// The name in the directory of path (up to its last "\" or "/") when a file of that name is
/// there; empty when it is not, or when path names no directory (the current one was searched
/// first anyway).
std::string FileBeside(DosFs& fs, std::string_view name, std::string_view path) {
  const std::string_view dir = SplitDosPath(path).dir;
  if (dir.empty()) return std::string();
  std::string candidate(dir);
  candidate += name;
  return DosIsFile(fs, candidate) ? candidate : std::string();
}

}  // namespace

std::string OwnFileSearch(DosFs& fs, std::string_view name, std::string_view directoryList,
                          std::string_view configPath) {
  std::string path = FileSearch(fs, name, directoryList);
  // A configuration given by path keeps the program's files beside it.
  if (path.empty()) path = FileBeside(fs, name, configPath);
  return path;
}

}  // namespace qln
