// DOS error numbers: the ones the program uses, and the one table from host errno values to them.
#pragma once

namespace qln {

/// DOS error numbers used by the program.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kSharingViolation = 32,
  kLockViolation = 33,
  kFileExists = 80,
  kDiskRead = 100,
  kDiskWrite = 101,
  // The file layer's own refusals, beyond the numbers the error text file has records for.
  kNotRegularFile = 300,  ///< a device, socket or another user's FIFO where a file is written
  kNoReader = 301,        ///< a FIFO written into that nobody reads
};

/// The DOS error number for a host errno value.
int DosErrorFromErrno(int err);
/// The DOS error of a failed write: 101 for a full disk, an exceeded quota or a failed device,
/// else as DosErrorFromErrno.
int DosWriteErrorFromErrno(int err);
/// The text of one of the file layer's own refusals (kNotRegularFile, kNoReader); empty for a
/// number the error text file answers.
const char* DosOwnErrorText(int number);

}  // namespace qln
