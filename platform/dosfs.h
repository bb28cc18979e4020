// The DOS file layer: DOS path texts mapped to host paths without regard to case, DOS error
// numbers, and the few file operations the program uses. Every file operation goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/text.h"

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
  kFileExists = 80,
  kDiskRead = 100,
  kDiskWrite = 101,
};

/// The DOS error number for a host errno value.
int DosErrorFromErrno(int err);

/// An open file: a host descriptor, -1 when closed.
struct DosFile {
  int fd = -1;
  std::string hostPath;  ///< where it is on the host, for removal of a partial file
};

/// Case-folded index of one host directory: folded name -> the names spelt in that case.
struct DirIndex {
  std::unordered_map<std::string, std::vector<std::string>> byFolded;  ///< variants in byte order
  bool valid = false;
  bool settled = false;         ///< no later change of the directory can hide behind its stamp
  std::uint64_t device = 0;     ///< the device of the directory read
  std::uint64_t inode = 0;      ///< its inode
  std::int64_t modifiedNs = 0;  ///< its modification time then
  std::int64_t changedNs = 0;   ///< its status change time then
};

/// The state of the file layer: the directory indexes and the environment it maps drives with.
struct DosFs {
  std::unordered_map<std::string, DirIndex> dirs;  ///< keyed by host directory path
};

/// The host path that a DOS path text names (existing entries matched without regard to case).
std::string HostPath(DosFs& fs, std::string_view dosPath);

/// Opens an existing file for reading (readWrite false) or reading and writing. 0 or a DOS error.
int DosOpen(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Opens a regular file only, without blocking and without a controlling terminal, and confirms
/// after the open that it is the same regular file; anything else gives error 5.
int DosOpenRegular(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Creates a file, emptying an existing one in place (it keeps its name); a new file gets its
/// last component in lower case. 0 or a DOS error.
int DosCreate(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Creates a file that must not exist yet in any case; kFileExists when it does.
int DosCreateNew(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Reads up to n bytes; got is the count read. 0 or a DOS error.
int DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
/// Writes all n bytes; a short write or a full disk gives 101. 0 or a DOS error.
int DosWrite(DosFile& f, const void* data, std::size_t n);
/// The size of an open file in bytes.
int DosFileSize(DosFile& f, std::int64_t& size);
/// Closes the file. 0 or a DOS error (6 when it is not open).
int DosClose(DosFile& f);
/// Removes a file. 0 or a DOS error.
int DosRemove(DosFs& fs, std::string_view dosPath);
/// Whether the path names an existing entry that is not a directory.
bool DosIsFile(DosFs& fs, std::string_view dosPath);
/// Probe of a path as an open for reading would see it: 0 exists and opens, 2 missing, 3 the
/// directory is missing, else the DOS error. Answers from the directory index where it can.
int DosProbe(DosFs& fs, std::string_view dosPath);
/// Names of the regular files in dosDir matching pattern ("*.MSG") without regard to case, in the
/// directory's own order, leaving out names that begin with ".". 0 or a DOS error.
int DosListFiles(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                 std::vector<std::string>& names);

/// The value of an environment variable as the program sees it: PATH in DOS form (entries
/// joined by ";"), others as they are; empty when unset.
std::string DosEnvironment(std::string_view name);

/// The path of the first candidate that exists and is not a directory: the name itself, then
/// each directory of the ";"-separated list joined with "\" (unless it ends in "\" or ":").
/// Empty when none exists.
Text FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList);

}  // namespace qln
