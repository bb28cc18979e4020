// What the host allows on a path: stat and the access check of the effective ids.
#include "dosfs/dosaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "dosfs/doserror.h"
#include "dosfs/dospath.h"

namespace qln {

namespace {

// AT_EACCESS asks with the effective ids, where plain access() would use the real ones; the two
// differ in a set-ID program. Every bit in mode must be granted.
bool Allowed(const std::string& host, int mode) {
  return faccessat(AT_FDCWD, host.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

PathAccess DosAccess(DosFs& fs, std::string_view dosPath) {
  PathAccess a;
  const ResolvedPath path = ResolvePath(fs, dosPath, NewName::kAsGiven);
  a.host = path.host;
  struct stat st;
  // stat follows links, so a link whose target is gone counts as not existing.
  if (stat(a.host.c_str(), &st) != 0) {
    a.error = PathError(errno, path);
    return a;
  }
  a.exists = true;
  a.directory = S_ISDIR(st.st_mode);
  // A directory also needs X_OK: without search permission its entries cannot be reached or
  // created.
  a.readable = Allowed(a.host, a.directory ? R_OK | X_OK : R_OK);
  a.writable = Allowed(a.host, a.directory ? W_OK | X_OK : W_OK);
  return a;
}

bool IsHostForm(std::string_view dosPath) {
  // Any second character ':' counts as a drive, so "C:LOG" is not host form.
  const bool drive = dosPath.size() >= 2 && dosPath[1] == ':';
  return !drive && dosPath.find('\\') == std::string_view::npos;
}

std::string DosRealName(DosFs& fs, std::string_view dosPath) {
  return ResolvePath(fs, dosPath, NewName::kLowerCase).name;
}

std::string DosShownPath(DosFs& fs, std::string_view dosPath) {
  if (!IsHostForm(dosPath)) return std::string(dosPath);
  const std::size_t cut = dosPath.find_last_of('/');
  // The slash stays with the directory: "out/RUN.REP" gives "out/", a bare name gives "".
  const std::string dir(cut == std::string_view::npos ? std::string_view()
                                                      : dosPath.substr(0, cut + 1));
  return dir + DosRealName(fs, dosPath);
}

std::string DosProgramDirectory() {
  char buffer[PATH_MAX];
  // readlink adds no NUL, so the string is built from the count n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  // For "/prog" the cut is 0; "/" is returned, since empty means unknown.
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

}  // namespace qln
