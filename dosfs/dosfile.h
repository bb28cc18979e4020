// Files of the DOS file layer: open, read, write, close, probe, and their stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/doserror.h"
#include "dosfs/dosfs.h"

namespace qln {

struct DosDirectory;

/// The bytes a buffered file gathers before they go to the host in one write.
constexpr std::size_t kWriteBufferSize = 64 * 1024;
/// A file that replaces its target once complete starts the write-back of what it holds each time
/// this many bytes more were handed to the host, so that the flush to disk at its end has little
/// left to wait for.
constexpr std::size_t kWriteBackBytes = 1024 * 1024;

/// What the open of a file learnt of its birth time, for DosFileBirthStamp.
enum class DosBirthSeen : unsigned char {
  kNotAsked,  ///< the open did not ask: DosFileBirthStamp asks the host
  kNone,      ///< asked, and the host keeps none for the file
  kBorn,      ///< asked and given (DosFile::openedBirth)
};

/// An open file: a host descriptor, -1 when closed. It closes itself when it goes (what it
/// gathered and not handed on is dropped); DosClose is the close whose error counts.
struct DosFile {
  int fd = -1;
  std::string hostPath;          ///< where it is on the host, for removal of a partial file
  std::string targetPath;        ///< a temporary file's target, which DosCommit replaces
  std::int64_t openedSize = -1;  ///< the size the open confirmed, while nothing was written since
  bool readOnly = false;         ///< its permission bits let nobody write it, as the open saw
  std::int64_t openedModified = 0;  ///< its modification time in seconds, with openedSize
  std::int64_t openedBirth = 0;     ///< its birth time in seconds, when birthSeen is kBorn
  DosBirthSeen birthSeen = DosBirthSeen::kNotAsked;  ///< what the open learnt of its birth time
  bool buffered = false;           ///< writes gather in pending (see DosBufferWrites)
  std::vector<char> pending;       ///< bytes written but not yet handed to the host
  std::size_t notWrittenBack = 0;  ///< bytes handed to the host since its write-back last started
  DosTestMode* test = nullptr;     ///< the test mode of the layer that opened it, if any

  DosFile() = default;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();
};

/// Makes the descriptor fd, just opened on hostPath by the layer's own rules, the file out (it is
/// counted as an open in the test mode).
void DosTakeOpened(DosFs& fs, int fd, std::string hostPath, DosFile& out);
/// Opens an existing file for reading (readWrite false) or reading and writing. 0 or a DOS error.
int DosOpen(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Opens a regular file only, without blocking and without a controlling terminal, and confirms
/// after the open that it is the same regular file; anything else gives error 5.
int DosOpenRegular(DosFs& fs, std::string_view dosPath, bool readWrite, DosFile& out);
/// Opens for reading a file the program keeps for itself (its records): a regular file only, never
/// through a symbolic link (a link gives error 5, as anything else that is not a regular file
/// does), without blocking, confirmed after the open to be the file looked at.
int DosOpenOwnFile(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Opens for reading the entry name of an open directory, as its listing spelt it: never through
/// a symbolic link, without blocking, without a controlling terminal, and kept only when the open
/// confirms a regular file (else error 5; 2 when the entry has gone). It touches nothing but its
/// arguments, so that any thread may call it.
int DosOpenEntry(const DosDirectory& dir, std::string_view name, DosFile& out);
/// DosOpenEntry for a file whose age DosFileBirthStamp will ask: the status call that confirms the
/// open also takes the birth time, where the host keeps one.
int DosOpenEntryWithBirth(const DosDirectory& dir, std::string_view name, DosFile& out);
/// Looks at the file a DOS path names without opening it, relative to the directory its index
/// holds open: only a regular file that the program may open for reading gives 0, with its size
/// and whether its permission bits let nobody write it; anything else that exists gives error 5.
/// Nothing is ever opened or changed.
int DosLookAtRegular(DosFs& fs, std::string_view dosPath, std::int64_t& size, bool& readOnly);
/// Why the program's own file at dosPath (its records) could not be read as DosOpenOwnFile and a
/// reader of at most maxBytes read it, seen without opening it: "a symbolic link", "a directory",
/// "a FIFO", "not a regular file", "larger than the program's own", "not readable"; empty when it
/// could be, or is not there.
std::string_view DosOwnFileDoubt(DosFs& fs, std::string_view dosPath, std::int64_t maxBytes);
/// Which file a path or a directory entry leads to, whatever the name: its device and inode.
struct DosFileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const DosFileId&, const DosFileId&) = default;
  friend auto operator<=>(const DosFileId&, const DosFileId&) = default;
};
/// DosLookAtRegular, also giving the file's identity: whenever the path leads to a file, also one
/// that may not be read or is no regular file (id left as it is when it leads nowhere).
int DosLookAtRegular(DosFs& fs, std::string_view dosPath, std::int64_t& size, bool& readOnly,
                     DosFileId& id);
/// Reads up to n bytes; got is the count read. 0 or a DOS error.
int DosRead(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
/// Reads up to n bytes in one request, as a DOS read does; got is what it gave. 0 or a DOS error.
int DosReadOnce(DosFile& f, void* buffer, std::size_t n, std::size_t& got);
/// Writes all n bytes; a short write or a full disk gives 101. 0 or a DOS error.
int DosWrite(DosFile& f, const void* data, std::size_t n);
/// Lets later writes to a regular file gather in memory (up to kWriteBufferSize) until the
/// buffer is full, DosFlush or DosClose; writes to anything else still go out at once.
void DosBufferWrites(DosFile& f);
/// Hands what a buffered file gathered to the host (and, for a file that replaces its target once
/// complete, starts its write-back to disk). 0 or the DOS error of that write.
int DosFlush(DosFile& f);
/// The size of an open file in bytes.
int DosFileSize(DosFile& f, std::int64_t& size);
/// Reads the rest of an open file into text (replacing what it held): 0, 5 when the file is, or
/// grows while it is read to be, larger than maxBytes, or the DOS error of a read.
int DosReadWhole(DosFile& f, std::int64_t maxBytes, std::string& text);
/// Flushes and closes the file. 0 or a DOS error (6 when it is not open).
int DosClose(DosFile& f);
/// Whether the path names an existing entry that is not a directory.
bool DosIsFile(DosFs& fs, std::string_view dosPath);
/// Probe of a path as an open for reading would see it: 0 exists and opens, 2 missing, 3 the
/// directory is missing, else the DOS error. Answers from the directory index where it can.
int DosProbe(DosFs& fs, std::string_view dosPath);
/// The packed local date and time (DOS layout: date word high) of an open file's last change,
/// held to the years 1980 to 2107 that the layout spans. 0 or a DOS error.
int DosFileStamp(DosFile& f, std::uint32_t& stamp);
/// The same for when the open file was created: its birth time where the file system keeps one
/// (a mailer that rewrites part of it in place moves its last change, not its birth), or its
/// last change when that is older (a file copied with its times kept) or there is no birth time.
int DosFileBirthStamp(DosFile& f, std::uint32_t& stamp);
/// Looks at the entry name of an open directory, as its listing spelt it, without opening it or
/// following a link: only a regular file that may be opened for reading and whose permission bits
/// let someone write it gives 0, with its size and the packed local time of its last status change
/// (when it was put there); anything else that exists gives error 5. It touches nothing but its
/// arguments, so that any thread may call it.
int DosLookAtEntry(const DosDirectory& dir, std::string_view name, std::int64_t& size,
                   std::uint32_t& changedStamp);
/// What looking at an entry of an open directory saw of it, whatever it is.
struct DosEntryStatus {
  bool regular = false;       ///< a regular file (a link is never followed)
  std::int64_t size = 0;      ///< of a regular file
  std::int64_t modified = 0;  ///< its last modification, in seconds since 1970
  std::int64_t changed = 0;   ///< its last status change, in seconds since 1970
  DosFileId id;
};
/// Looks at the entry name of an open directory, as its listing spelt it, without opening it or
/// following a link: 0 with what it is, or the DOS error. It touches nothing but its arguments,
/// so that any thread may call it.
int DosStatEntry(const DosDirectory& dir, std::string_view name, DosEntryStatus& status);

}  // namespace qln
