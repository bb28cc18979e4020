// The DOS file layer: DOS path texts mapped to host paths without regard to case, DOS error
// numbers, and the few file operations the program uses. Every file operation goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/message_number.h"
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
  kLockViolation = 33,
  kFileExists = 80,
  kDiskRead = 100,
  kDiskWrite = 101,
};

/// The DOS error number for a host errno value.
int DosErrorFromErrno(int err);

/// The bytes a buffered file gathers before they go to the host in one write.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

/// An open file: a host descriptor, -1 when closed.
struct DosFile {
  int fd = -1;
  std::string hostPath;          ///< where it is on the host, for removal of a partial file
  std::string targetPath;        ///< a temporary file's target, which DosCommit replaces
  std::int64_t openedSize = -1;  ///< the size the open confirmed, while nothing was written since
  bool readOnly = false;         ///< its permission bits let nobody write it, as the open saw
  std::int64_t openedModified = 0;  ///< its modification time in seconds, with openedSize
  bool buffered = false;         ///< writes gather in pending (see DosBufferWrites)
  std::vector<char> pending;     ///< bytes written but not yet handed to the host
};

/// One entry of a directory index: its name within the index's name store and its kind.
struct DirEntry {
  std::uint32_t offset = 0;  ///< where the name starts in DirIndex::names
  std::uint8_t length = 0;   ///< its length (host names have at most 255 bytes)
  std::uint8_t kind = 0;     ///< EntryKind (dosfs/dospath.h) as the read saw it
  bool removed = false;      ///< the program removed it since the read
  bool shared = false;       ///< another entry has the same name in another case
};

/// Case-folded index of one host directory: every name, found by its folded form through an
/// open-addressed table, and the message numbers present.
struct DirIndex {
  std::string names;                    ///< the entries' names, one after another
  std::vector<DirEntry> entries;        ///< in the directory's own order, then the program's own
  std::vector<std::uint32_t> slots;     ///< entry number + 1 by hash of the folded name; 0 free
  MessageNumberSet numbers;             ///< the numbers whose "n.MSG" (in some case) is present
  std::size_t hint = 0;                 ///< the entry after the last one found; both tried first
  bool valid = false;
  bool settled = false;         ///< no later change of the directory can hide behind its stamp
  std::uint64_t device = 0;     ///< the device of the directory read
  std::uint64_t inode = 0;      ///< its inode
  std::int64_t modifiedNs = 0;  ///< its modification time then
  std::int64_t changedNs = 0;   ///< its status change time then
  int fd = -1;  ///< the directory read, held open to look at its entries relative to; -1: not held
};

/// The most directories one file layer holds open; entries of those read beyond are looked at by
/// their host paths.
constexpr std::size_t kMaxHeldDirectories = 16;

/// The state of the file layer: the index of every host directory it has read.
struct DosFs {
  std::unordered_map<std::string, DirIndex> dirs;  ///< keyed by host directory path
  std::uint64_t directoryReads = 0;  ///< directory listings read from the host
  std::vector<std::string> tidied;  ///< host directories already rid of stale temporary files
  int lockFd = -1;                  ///< the run lock's file while it is held (DosLockDirectory)
  bool lockWaited = false;          ///< another process held the lock when it was first tried
  std::size_t heldDirectories = 0;  ///< indexes that hold their directory open
  std::string currentDir;  ///< the current directory as DosTakeCurrentDirectory took it; empty:
                           ///< asked of the host for every relative path

  DosFs() = default;
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;
  ~DosFs();  ///< closes the directories held open
};

/// Closes the directories that the indexes hold open; the indexes stay, and look at their entries
/// by path from then on. For a thread that ends, whose descriptors no other thread may close.
void DosReleaseDirectories(DosFs& fs);
/// Takes the current directory once, for every later relative path of this file layer (the
/// program never changes its current directory while it runs).
void DosTakeCurrentDirectory(DosFs& fs);

/// A directory held open while its listing is worked through: each listed entry is opened
/// relative to it, by the name the listing gave, never by resolving a path again.
struct DosDirectory {
  int fd = -1;           ///< the open directory; -1 when closed
  std::string hostPath;  ///< where it is on the host, the key of its index
  bool missing = false;  ///< the last listing found no such directory: nothing to list
};

/// The host path that a DOS path text names (existing entries matched without regard to case).
std::string HostPath(DosFs& fs, std::string_view dosPath);

/// Opens an existing file for reading (readWrite false) or reading and writing. 0 or a DOS error.
int DosOpen(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Opens a regular file only, without blocking and without a controlling terminal, and confirms
/// after the open that it is the same regular file; anything else gives error 5.
int DosOpenRegular(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Opens for reading the entry name of an open directory, as its listing spelt it: never through
/// a symbolic link, without blocking, without a controlling terminal, and kept only when the open
/// confirms a regular file (else error 5; 2 when the entry has gone). It touches nothing but its
/// arguments, so that any thread may call it.
int DosOpenEntry(const DosDirectory& dir, std::string_view name, DosFile& out);
/// Looks at the file a DOS path names without opening it, relative to the directory its index
/// holds open: only a regular file that the program may open for reading gives 0, with its size
/// and whether its permission bits let nobody write it; anything else that exists gives error 5.
/// Nothing is ever opened or changed.
int DosLookAtRegular(DosFs& fs, std::string_view dosPath, std::int64_t& size, bool& readOnly);
/// Creates a file, emptying an existing one in place (it keeps its name); a new file gets its
/// last component in lower case. 0 or a DOS error.
int DosCreate(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Creates a temporary file beside the file dosPath names (the existing entry in any case, else
/// the name with its last component in lower case); the target is left as it is until DosCommit
/// puts the new file in its place. A target that is a directory gives 5. 0 or a DOS error.
int DosCreateReplacing(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Writes out what f gathered, flushes it to disk, closes it and renames it over its target: the
/// old file, or a link in its place (never followed), is replaced whole. On a failure the
/// temporary file is removed and the target stays as it was. 0 or a DOS error.
int DosCommit(DosFs& fs, DosFile& f);
/// Closes a temporary file (of DosCreateReplacing or DosCreateTemporary) and removes it; its
/// target stays as it was. A file of any other naming is only closed.
void DosDiscard(DosFs& fs, DosFile& f);
/// Creates a temporary file in dosDir under a name that no mail software takes for a message
/// (".qln-" ... ".tmp"), to be given its own name by DosPublish. 0 or a DOS error.
int DosCreateTemporary(DosFs& fs, std::string_view dosDir, DosFile& out);
/// Writes out what f gathered, flushes it to disk, closes it and gives it the name dosPath by an
/// operation that never replaces anything; then the directory is flushed to disk. kFileExists
/// when an entry of that name exists in any case: the file stays under its temporary name for
/// another name. 0 or a DOS error (the caller then discards the file).
int DosPublish(DosFs& fs, DosFile& f, std::string_view dosPath);
/// Removes from dosDir the regular files of the program's temporary naming that nobody changed
/// for ten minutes (left by a run that was killed); done once per directory and run, also by the
/// first creation of a temporary file there. The number removed.
int DosRemoveStaleTemporaries(DosFs& fs, std::string_view dosDir);
/// Takes the exclusive lock of the lock file lockName (in lower case) in dosDir (created when
/// missing, never through a link), waiting for another holder up to waitSeconds; the lock is the
/// process's until DosReleaseLock or its end. 0 when held, or when no lock file can be had (a
/// missing or read-only directory, a lock file that is not a regular file: nothing to share); 33
/// when another process still held it at the end of the wait, or a signal ended the wait.
int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName,
                     int waitSeconds);
/// Reads the whole text of the held run lock's file (what its last holder wrote there); empty
/// when no lock is held. 0 or a DOS error.
int DosReadLockRecord(DosFs& fs, std::string& out);
/// Writes text into the held run lock's file: in place of all it held, or after it when append.
/// Nothing when no lock is held. 0 or a DOS error (5 when the file could only be read).
int DosWriteLockRecord(DosFs& fs, std::string_view text, bool append);
/// The host's number of this process.
long DosProcessId();
/// Gives the run lock back.
void DosReleaseLock(DosFs& fs);
/// Reads up to n bytes; got is the count read. 0 or a DOS error.
int DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
/// Reads up to n bytes in one request, as a DOS read does; got is what it gave. 0 or a DOS error.
int DosReadOnce(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
/// Writes all n bytes; a short write or a full disk gives 101. 0 or a DOS error.
int DosWrite(DosFile& f, const void* data, std::size_t n);
/// Lets later writes to a regular file gather in memory (up to kWriteBufferSize) until the
/// buffer is full, DosFlush or DosClose; writes to anything else still go out at once.
void DosBufferWrites(DosFile& f);
/// Hands what a buffered file gathered to the host. 0 or the DOS error of that write.
int DosFlush(DosFile& f);
/// The size of an open file in bytes.
int DosFileSize(DosFile& f, std::int64_t& size);
/// Flushes and closes the file. 0 or a DOS error (6 when it is not open).
int DosClose(DosFile& f);
/// Removes a file. 0 or a DOS error.
int DosRemove(DosFs& fs, std::string_view dosPath);
/// Whether the path names an existing entry that is not a directory.
bool DosIsFile(DosFs& fs, std::string_view dosPath);
/// Probe of a path as an open for reading would see it: 0 exists and opens, 2 missing, 3 the
/// directory is missing, else the DOS error. Answers from the directory index where it can.
int DosProbe(DosFs& fs, std::string_view dosPath);
/// The message numbers that entries of dosDir take: every entry named as a message file, in any
/// case, that a probe would not find missing. Answered from the directory's index once it is
/// known to be current: 0 and the numbers, 3 when the directory is missing, else the DOS error
/// of a directory that cannot be listed.
int DosTakenMessageNumbers(DosFs& fs, std::string_view dosDir, MessageNumberSet& taken);
/// What a listing of every entry saw an entry to be.
enum class ListedKind : unsigned char {
  kRegular,    ///< a regular file
  kDirectory,  ///< a directory
  kOther,      ///< a symbolic link, device, FIFO or socket: never followed or opened
};
/// One entry of a listing of every entry: its name as the directory spells it, and its kind.
struct DosListed {
  std::string name;
  ListedKind kind = ListedKind::kOther;
};
/// Opens the directory dosDir names and lists every entry except those whose names begin with
/// ".", in the directory's own order, each with its kind as it is itself (links are not
/// followed), with one read of it; the directory stays open in dir for DosOpenEntry until
/// DosCloseDirectory. 0 or a DOS error (dir closed).
int DosListEntries(DosFs& fs, std::string_view dosDir, DosDirectory& dir,
                   std::vector<DosListed>& entries);
/// The packed local date and time (DOS layout: date word high) of an open file's last change,
/// held to the years 1980 to 2107 that the layout spans. 0 or a DOS error.
int DosFileStamp(DosFile& f, std::uint32_t& stamp);
/// Names of the regular files in dosDir matching pattern ("*.MSG") without regard to case, in the
/// directory's own order, leaving out names that begin with "." and symbolic links. 0 or a DOS
/// error.
int DosListFiles(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                 std::vector<std::string>& names);
/// Opens the directory dosDir names and lists it as DosListFiles does, with one read of it; the
/// directory stays open in dir for DosOpenEntry until DosCloseDirectory. 0 or a DOS error (dir
/// closed): 3 with dir.missing set when no such directory exists, else the directory is there
/// but cannot be read (no permission, a path longer than the host allows, ...).
int DosListDirectory(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                     DosDirectory& dir, std::vector<std::string>& names);
/// Closes a directory that DosListDirectory opened; nothing when it is closed.
void DosCloseDirectory(DosDirectory& dir);

/// The value of an environment variable as the program sees it: PATH in DOS form (entries
/// joined by ";"), others as they are; empty when unset.
std::string DosEnvironment(std::string_view name);

/// The path of the first candidate that exists and is not a directory: the name itself, then
/// each directory of the ";"-separated list joined with "\" (unless it ends in "\" or ":").
/// Empty when none exists.
std::string FileSearch(DosFs& fs, std::string_view name, std::string_view directoryList);
/// The name in the directory of path (up to its last "\" or "/") when a file of that name is
/// there; empty when it is not, or when path names no directory (the current one was searched
/// first anyway).
std::string FileBeside(DosFs& fs, std::string_view name, std::string_view path);

}  // namespace qln
