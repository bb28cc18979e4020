// Files that grow at their end. A line is added with one write to a descriptor opened for
// appending, so two lines never mix and a line is either there whole or, after a kill in the
// middle of it, cut short at the end, which its reader passes over; durable ones are flushed to
// disk (the data, not the times) before the caller acts on them.
#include "dosfs/dosappend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dosfs/doserror.h"
#include "dosfs/dosindex.h"
#include "dosfs/dospath.h"
#include "dosfs/dostemp.h"
#include "dosfs/dostest.h"

namespace qln {

namespace {

constexpr int kAppendFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens the entry at path when it is the program's kind of file (a regular file with one link),
// else creates it exclusively. -1 with the DOS error in error.
int OpenOrCreate(DosFs& fs, const ResolvedPath& path, int& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool trusted = IndexIsCurrent(fs, path.parent);
    int fd = open(path.host.c_str(), kAppendFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      NoteCreated(fs, path.parent, path.name, trusted);
      DosGiveNewFile(fd, path.parent, false);
      return fd;
    }
    if (errno != EEXIST) break;
    fd = open(path.host.c_str(), kAppendFlags);
    if (fd < 0 && errno == ENOENT) continue;  // removed between the two: made afresh
    if (fd < 0) break;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) return fd;
    error = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? kAccessDenied : kNotRegularFile;
    close(fd);
    return -1;
  }
  // A link at the name (O_NOFOLLOW), a directory or a FIFO that the open refused.
  error = errno == ELOOP ? kNotRegularFile : DosErrorFromErrno(errno);
  return -1;
}

}  // namespace

int DosOpenAppending(DosFs& fs, std::string_view dosPath, DosFile& out) {
  ResolvedPath path = ResolvePath(fs, dosPath, NewName::kLowerCase);
  if (path.presence == Presence::kNoDirectory) return kPathNotFound;
  if (int fault = DosFaultFor(fs.test, DosCall::kCreate, path.host); fault != kOk) return fault;
  int error = kOk;
  const int fd = OpenOrCreate(fs, path, error);
  if (fd < 0) return error;
  DosTakeOpened(fs, fd, std::move(path.host), out);
  return kOk;
}

int DosAppend(DosFile& f, std::string_view text, bool durable) {
  if (f.fd < 0) return kInvalidHandle;
  if (int fault = DosFaultFor(f.test, DosCall::kWrite, f.hostPath); fault != kOk) return fault;
  DosCountAppend(f.test);
  f.openedSize = -1;
  for (;;) {
    const ssize_t put = write(f.fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return DosWriteErrorFromErrno(errno);
    if (static_cast<std::size_t>(put) != text.size()) return kDiskWrite;  // cut short: disk full
    break;
  }
  if (durable && fdatasync(f.fd) != 0 && errno != EINVAL) return DosWriteErrorFromErrno(errno);
  return kOk;
}

int DosEmpty(DosFile& f) {
  if (f.fd < 0) return kInvalidHandle;
  f.openedSize = -1;
  if (ftruncate(f.fd, 0) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace qln
