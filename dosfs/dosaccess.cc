// What the host allows on a path: stat and the access check of the effective ids.
#include "dosfs/dosaccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "dosfs/doserror.h"
#include "dosfs/dospath.h"

namespace qln {

namespace {

// AT_EACCESS asks with the effective ids, where plain access() would use the real ones; the two
// differ in a set-ID program. Every bit in mode must be granted.
bool Allowed(const std::string& host, int mode) {
  return faccessat(AT_FDCWD, host.c_str(), mode, AT_EACCESS) == 0;
}

/// Whether the process is in the group: its effective group or one of its supplementary ones.
bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  n = getgroups(n, groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

/// Whether membership of the entry's group would let the run do more there than it may now:
/// the run's user neither owns it nor is in its group, and the group's bits grant what the
/// others' bits do not.
bool GroupWouldAllowMore(const struct stat& st) {
  if (geteuid() == 0 || geteuid() == st.st_uid || InGroup(st.st_gid)) return false;
  const mode_t group = (st.st_mode & S_IRWXG) >> 3;
  const mode_t others = st.st_mode & S_IRWXO;
  return (group & ~others) != 0;
}

std::string GroupName(gid_t gid) {
  if (const struct group* g = getgrgid(gid); g != nullptr && g->gr_name != nullptr)
    return g->gr_name;
  return std::to_string(gid);
}

}  // namespace

std::string DosGroupDenial(DosFs& fs, std::string_view dosPath) {
  std::string host = ResolvePath(fs, dosPath, NewName::kAsGiven).host;
  // The entry, and the directory that holds it (where an entry is made or replaced); for an
  // entry the run cannot see, the nearest directory above it that it can: one that may not be
  // passed denies every path below it.
  bool entry = true;
  while (!host.empty()) {
    struct stat st;
    const bool seen = stat(host.c_str(), &st) == 0;
    if (seen && GroupWouldAllowMore(st))
      return std::string(S_ISDIR(st.st_mode) ? "the directory is group " : "the file is group ") +
             GroupName(st.st_gid) + "'s; this run's user is not in it";
    if (seen && !entry) break;
    entry = false;
    const std::size_t cut = host.find_last_of('/');
    if (cut == std::string::npos || host == "/") break;
    host = cut == 0 ? std::string("/") : host.substr(0, cut);
  }
  return {};
}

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

namespace {

/// Whether a path is written in the host's form: no drive letter and no "\" in it.
bool IsHostForm(std::string_view dosPath) {
  // Any second character ':' counts as a drive, so "C:LOG" is not host form.
  const bool drive = dosPath.size() >= 2 && dosPath[1] == ':';
  return !drive && dosPath.find('\\') == std::string_view::npos;
}

}  // namespace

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

std::string DosRunUserName() {
  if (const struct passwd* p = getpwuid(geteuid()); p != nullptr && p->pw_name != nullptr)
    return p->pw_name;
  return std::to_string(geteuid());
}

std::string DosRunGroupName() { return GroupName(getegid()); }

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
