// Wildcard listings of a directory, the environment in DOS form, and the search of a file along
// a directory list.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dosfs.h"
#include "platform/dospath.h"

namespace qln {
namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" stands for any run of characters, "?" for any one; letters match in either case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Listing {
  std::string_view pattern;
  std::vector<std::string>* names;
};

// Takes an entry that matches and is a regular file once links are followed.
void TakeMatching(const dirent& entry, int dirFd, void* context) {
  Listing& listing = *static_cast<Listing*>(context);
  std::string_view name = entry.d_name;
  if (name.empty() || name[0] == '.' || !WildcardMatch(listing.pattern, name)) return;
  bool regular = entry.d_type == DT_REG;
  if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
    struct stat st;
    regular = fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
  }
  if (regular) listing.names->emplace_back(name);
}

}  // namespace

int DosListFiles(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                 std::vector<std::string>& names) {
  names.clear();
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  Listing listing{pattern, &names};
  int err = ReadDirectory(fs, dir.host, TakeMatching, &listing);
  if (err == 0) return kOk;
  names.clear();
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
}

std::string DosEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return {};
  std::string text = value;
  if (name != "PATH") return text;
  // An empty host entry means the current directory; DOS has no empty entries, so it says ".".
  std::string dos;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(':', start);
    std::string_view entry = std::string_view(text).substr(start, end - start);
    if (start > 0) dos += ';';
    dos += entry.empty() ? std::string_view(".") : entry;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return text.empty() ? std::string() : dos;
}

Text FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList) {
  if (DosIsFile(fs, name)) return Text(name);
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
    if (DosIsFile(fs, candidate)) return Text(candidate);
  }
  return Text();
}

}  // namespace qln
