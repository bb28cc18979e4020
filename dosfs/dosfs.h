// The state of the DOS file layer: the index of every host directory it has read, and the
// directories those indexes hold open.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/message_number.h"

namespace qln {

struct DosTestMode;

/// The names of one directory read, each kept once and whole in one chunk. A chunk, once there,
/// never moves and a name once in place is not written again, so a view of it stays good however
/// many names follow, until the store is emptied for another read: only ever while the index
/// alone holds it.
struct DirNames {
  static constexpr int kFirstBits = 12;  ///< the first chunk holds 2^kFirstBits bytes, each next
                                         ///< twice the one before
  static constexpr int kChunks = 20;     ///< room for 2^32 - 2^kFirstBits bytes in all
  std::unique_ptr<char[]> chunks[kChunks];
  std::uint32_t end = 0;  ///< where the next name goes
  char* next = nullptr;   ///< there, in the chunk in use; null before the first name
  char* limit = nullptr;  ///< the end of the chunk in use
};

/// One entry of a directory index: its name within the index's name store and its kind.
struct DirEntry {
  std::uint32_t offset = 0;  ///< where the name starts in DirIndex::names
  std::uint8_t length = 0;   ///< its length (host names have at most 255 bytes)
  std::uint8_t kind = 0;     ///< EntryKind (dosfs/dosindex.h) as the read saw it
  bool removed = false;      ///< the program removed it since the read
  bool shared = false;       ///< another entry has the same name in another case (known once
                             ///< the table is made)
};

/// Case-folded index of one host directory: every name, found by its folded form through an
/// open-addressed table made when the first lookup needs it, and the message numbers present.
struct DirIndex {
  /// The entries' names; shared with the listings that handed them out (DosDirectory::names),
  /// which keep them while they are worked on: a read afresh then starts a store of its own.
  std::shared_ptr<DirNames> names;
  std::vector<DirEntry> entries;     ///< in the directory's own order, then the program's own
  std::vector<std::uint32_t> slots;  ///< entry number + 1 by hash of the folded name; 0 free;
                                     ///< empty until a lookup needs it
  MessageNumberSet numbers;          ///< the numbers whose "n.MSG" (in some case) is present
  std::size_t hint = 0;              ///< the entry after the last one found; both tried first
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
  std::uint64_t directoryReads = 0;                ///< directory listings read from the host
  std::vector<std::string> tidied;  ///< host directories already rid of stale temporary files
  int lockFd = -1;                  ///< the run lock's file while it is held (DosLockDirectory)
  bool lockWaited = false;          ///< another process held the lock when it was first tried
  std::size_t heldDirectories = 0;  ///< indexes that hold their directory open
  std::string currentDir;  ///< the current directory as DosTakeCurrentDirectory took it; empty:
                           ///< asked of the host for every relative path
  std::array<std::string, 26> driveRoots;  ///< the host directory of each drive letter, A to Z
  bool drivesTaken = false;     ///< driveRoots hold what DosTakeDrives took (or DosSetDrive set)
  DosTestMode* test = nullptr;  ///< a test's faults and counters; null: every call asks the host
  uid_t effectiveUser = 0;      ///< the effective user, as the first look at a file took it
  bool effectiveUserTaken = false;  ///< effectiveUser holds it

  DosFs() = default;
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;
  ~DosFs();  ///< closes the directories held open
};

/// Closes the directory an index holds open, if it holds one.
void ReleaseHeldDirectory(DosFs& fs, DirIndex& index);
/// Closes the directories that the indexes hold open; the indexes stay, and look at their entries
/// by path from then on. For a thread that ends, whose descriptors no other thread may close.
void DosReleaseDirectories(DosFs& fs);

}  // namespace qln
