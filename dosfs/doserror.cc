// The tables from host errno values to DOS error numbers: of any call, and of a failed write.
#include <cerrno>

#include "dosfs/doserror.h"

namespace qln {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return 8;  // insufficient memory
    case EXDEV:
      return 17;  // not the same device
    case ENXIO:
    case ENODEV:
      return 21;  // drive not ready
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EAGAIN:
      return kLockViolation;
    case EEXIST:
      return kFileExists;
    case EINVAL:
      return 87;  // invalid parameter
    case EIO:
      return kDiskRead;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWrite;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENOTEMPTY:
    default:
      return kAccessDenied;
  }
}

int DosWriteErrorFromErrno(int err) {
  return err == EIO || err == ENOSPC || err == EDQUOT || err == EFBIG ? kDiskWrite
                                                                      : DosErrorFromErrno(err);
}

const char* DosOwnErrorText(int number) {
  switch (number) {
    case kNotRegularFile:
      return "Not a regular file, left as it is";
    case kNoReader:
      return "No reader on the FIFO";
    default:
      return "";
  }
}

}  // namespace qln
