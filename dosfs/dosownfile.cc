// Files the program keeps in place: looked at by lstat, created by open with O_EXCL and
// O_NOFOLLOW, set aside by a hard link and the removal of the old name.
#include "dosfs/dosownfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosfs/dospath.h"
#include "dosfs/dostemp.h"

namespace qln {

int DosOwnFileThere(const std::string& hostPath) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  return 0;
}

int DosKeepOwnFile(const std::string& hostPath, bool& created) {
  created = false;
  const int there = DosOwnFileThere(hostPath);
  if (there != ENOENT) return there;
  const int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Another process made it in the meantime: then it is used as that one made it.
    if (errno == EEXIST) return DosOwnFileThere(hostPath);
    return errno;
  }
  DosGiveNewFile(fd, Parent(hostPath), true);
  close(fd);
  created = true;
  return 0;
}

int DosSetAside(const std::string& hostPath, const std::string& suffix) {
  const std::string aside = hostPath + suffix;
  if (link(hostPath.c_str(), aside.c_str()) != 0) return errno;
  if (unlink(hostPath.c_str()) != 0) {
    const int err = errno;
    unlink(aside.c_str());
    return err;
  }
  return 0;
}

}  // namespace qln
