// The index of one host directory: its names in one store of chunks that never move, found by
// their folded form through an open-addressed table made on the first lookup that needs it, and a
// bitmap of the message numbers present. A directory of a hundred thousand entries costs a few
// bytes per entry and no allocation per name, and a read that nothing looks up in makes no table.
// Its upkeep: a directory read afresh, the program's own creations and removals noted, held
// directories released.
#include "dosfs/dosindex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "util/text.h"

namespace qln {
namespace {

// A directory whose modification time lies this close to the moment it was read may still
// change without its time moving (coarse file-system clocks), so its index is not trusted
// on a miss.
constexpr std::int64_t kSettleNs = 3'000'000'000;

constexpr std::uint64_t kFirstChunk = std::uint64_t{1} << DirNames::kFirstBits;

/// The chunk of a name store that position at lies in.
int ChunkOf(std::uint64_t at) {
  return std::bit_width(at + kFirstChunk) - 1 - DirNames::kFirstBits;
}

/// The first position of chunk c of a name store (of chunk kChunks: the end of the last).
std::uint64_t ChunkStart(int c) { return (kFirstChunk << c) - kFirstChunk; }

/// Puts name (of at most 255 bytes) at the end of the store, whole in one chunk, and gives where it
/// lies in the store (offset) and in memory; null when the store has no room left for it.
const char* StoreName(DirNames& store, std::string_view name, std::uint32_t& offset) {
  if (name.empty()) {  // takes no room, in a store that may have no chunk yet
    offset = store.end;
    return "";
  }
  if (name.size() > static_cast<std::size_t>(store.limit - store.next)) {
    // On to the next chunk (the first in an empty store); what this one has left stays unused.
    int c = ChunkOf(store.end);
    if (store.end > ChunkStart(c)) ++c;
    if (c >= DirNames::kChunks) return nullptr;
    const std::size_t size = ChunkStart(c + 1) - ChunkStart(c);
    if (!store.chunks[c]) store.chunks[c] = std::make_unique_for_overwrite<char[]>(size);
    store.end = static_cast<std::uint32_t>(ChunkStart(c));
    store.next = store.chunks[c].get();
    store.limit = store.next + size;
  }
  char* at = store.next;
  std::memcpy(at, name.data(), name.size());
  offset = store.end;
  store.next += name.size();
  store.end += static_cast<std::uint32_t>(name.size());
  return at;
}

std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(LowerChar(c));
    h *= 16777619u;
  }
  return h;
}

// Puts the entry into the table (made). Names alike but for case lie on one probe run, so the
// entries met on the way that are spelt like it learn that they share their name, and it learns
// too.
void Place(DirIndex& index, std::uint32_t entry, bool markShared) {
  std::size_t mask = index.slots.size() - 1;
  std::string_view name = IndexName(index, entry);
  std::size_t at = FoldedHash(name) & mask;
  for (; index.slots[at] != 0; at = (at + 1) & mask) {
    std::size_t other = index.slots[at] - 1;
    if (markShared && index.entries[other].length == name.size() &&
        SameIgnoringCase(IndexName(index, other), name)) {
      index.entries[other].shared = true;
      index.entries[entry].shared = true;
    }
  }
  index.slots[at] = entry + 1;
}

// Keeps the table (made) at most half full, so that a search ends soon at a free slot: room for
// every entry but the last, which is placed next.
void MakeRoom(DirIndex& index) {
  if (index.entries.size() * 2 <= index.slots.size()) return;
  std::size_t size = std::max<std::size_t>(16, index.slots.size());
  while (size < index.entries.size() * 2) size *= 2;
  index.slots.assign(size, 0);
  for (std::uint32_t e = 0; e + 1 < index.entries.size(); ++e) Place(index, e, false);
}

// Whether some entry other than skip, of a kind that takes its number, is spelt like name; the
// table made.
bool NumberStillTaken(const DirIndex& index, std::string_view name, std::size_t skip) {
  std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = FoldedHash(name) & mask; index.slots[at] != 0; at = (at + 1) & mask) {
    std::size_t e = index.slots[at] - 1;
    const DirEntry& entry = index.entries[e];
    if (e != skip && !entry.removed && entry.kind != kEntryLinkToNothing &&
        SameIgnoringCase(IndexName(index, e), name))
      return true;
  }
  return false;
}

// Drops the index of a host directory and the directory it holds open.
void Drop(DosFs& fs, const std::string& hostDir) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end()) return;
  ReleaseHeldDirectory(fs, it->second);
  fs.dirs.erase(it);
}

void TakeStamps(DirIndex& index, const struct stat& st) {
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.modifiedNs = Nanoseconds(st.st_mtim);
  index.changedNs = Nanoseconds(st.st_ctim);
}

}  // namespace

EntryKind KindOf(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, 0) != 0) return errno == ENOENT ? kEntryLinkToNothing : kEntryOther;
  return S_ISREG(st.st_mode) ? kEntryRegular : kEntryOther;
}

namespace {

/// Empties the index (keeping its memory) for a fresh read of about expected entries. A name store
/// that a listing still keeps stays as it is, and the read gets a new one.
void IndexClear(DirIndex& index, std::size_t expected) {
  if (index.names && index.names.use_count() == 1) {
    index.names->end = 0;
    index.names->next = index.names->limit = nullptr;
  } else {
    index.names = std::make_shared<DirNames>();
  }
  index.entries.clear();
  index.entries.reserve(expected);
  index.slots.clear();
  index.numbers = MessageNumberSet{};
  index.hint = 0;
}

/// Appends a name while a directory is read, without putting it into the table: the table, once
/// needed, is made with every entry at once. The name as the store keeps it; null when the store
/// is full.
const char* IndexAppend(DirIndex& index, std::string_view name, EntryKind kind) {
  DirEntry entry;
  entry.length = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255));
  entry.kind = kind;
  const char* stored = StoreName(*index.names, name.substr(0, entry.length), entry.offset);
  if (stored == nullptr) return nullptr;
  index.entries.push_back(entry);
  long number = MessageNumberOf(name);
  if (number >= 0 && kind != kEntryLinkToNothing)
    AddNumber(index.numbers, static_cast<std::uint32_t>(number));
  return stored;
}

/// Makes the table of the index unless it is made: every entry placed, sized for them all at
/// once, and the entries spelt alike but for case marked. Everything that looks at the table, or
/// at those marks, comes here first.
void MakeTable(DirIndex& index) {
  if (!index.slots.empty()) return;
  std::size_t size = 16;
  while (size < index.entries.size() * 2) size *= 2;
  index.slots.assign(size, 0);
  for (std::uint32_t e = 0; e < index.entries.size(); ++e) Place(index, e, true);
}

/// Adds a name that the index does not hold yet. A store too full for it leaves the index no
/// longer trusted, so that the next lookup reads the directory again.
void IndexAdd(DirIndex& index, std::string_view name, EntryKind kind) {
  MakeTable(index);
  if (IndexAppend(index, name, kind) == nullptr) {
    index.valid = false;
    return;
  }
  MakeRoom(index);
  Place(index, static_cast<std::uint32_t>(index.entries.size() - 1), true);
}

}  // namespace

long IndexFind(DirIndex& index, std::string_view name) {
  MakeTable(index);
  // The last entry found (a directory on the way of every path) or the one after it (a scan
  // looks its listing's names up in the directory's own order) answers at once when no other
  // entry is spelt like it.
  auto alone = [&](std::size_t e) {
    const DirEntry& entry = index.entries[e];
    return !entry.removed && !entry.shared && SameIgnoringCase(IndexName(index, e), name);
  };
  if (index.hint > 0 && index.hint <= index.entries.size() && alone(index.hint - 1))
    return static_cast<long>(index.hint - 1);
  if (index.hint < index.entries.size() && alone(index.hint))
    return static_cast<long>(index.hint++);
  std::size_t mask = index.slots.size() - 1;
  long best = -1;
  for (std::size_t at = FoldedHash(name) & mask; index.slots[at] != 0; at = (at + 1) & mask) {
    std::size_t e = index.slots[at] - 1;
    if (index.entries[e].removed) continue;
    std::string_view spelt = IndexName(index, e);
    if (!SameIgnoringCase(spelt, name)) continue;
    if (spelt == name) {
      best = static_cast<long>(e);
      break;
    }
    if (best < 0 || spelt < IndexName(index, static_cast<std::size_t>(best)))
      best = static_cast<long>(e);
  }
  if (best >= 0) index.hint = static_cast<std::size_t>(best) + 1;
  return best;
}

std::string_view IndexName(const DirIndex& index, std::size_t entry) {
  const DirEntry& e = index.entries[entry];
  if (e.length == 0) return {};
  const int c = ChunkOf(e.offset);
  return std::string_view(index.names->chunks[c].get() + (e.offset - ChunkStart(c)), e.length);
}

namespace {

/// Marks the entry of exactly that name removed; false when the index holds none.
bool IndexRemove(DirIndex& index, std::string_view name) {
  MakeTable(index);
  std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = FoldedHash(name) & mask; index.slots[at] != 0; at = (at + 1) & mask) {
    std::size_t e = index.slots[at] - 1;
    if (index.entries[e].removed || IndexName(index, e) != name) continue;
    index.entries[e].removed = true;
    long number = MessageNumberOf(name);
    if (number >= 0 && !NumberStillTaken(index, name, e))
      RemoveNumber(index.numbers, static_cast<std::uint32_t>(number));
    return true;
  }
  return false;
}

}  // namespace

bool IndexCurrent(const std::string& hostDir, const DirIndex& index) {
  struct stat st;
  if (!index.valid || !index.settled || stat(hostDir.c_str(), &st) != 0) return false;
  return st.st_dev == index.device && st.st_ino == index.inode &&
         Nanoseconds(st.st_mtim) == index.modifiedNs && Nanoseconds(st.st_ctim) == index.changedNs;
}

int ReadDirectory(DosFs& fs, const std::string& hostDir, EntryVisitor visit, void* context,
                  bool hold) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    Drop(fs, hostDir);
    return err;
  }
  int err = ReadDirectoryAt(fs, hostDir, fd, visit, context, nullptr);
  // The index keeps the very directory it was read from, so that what it lists is looked at
  // there and not wherever the path leads later.
  if (err == 0 && hold && fs.heldDirectories < kMaxHeldDirectories) {
    fs.dirs[hostDir].fd = fd;
    ++fs.heldDirectories;
  } else {
    close(fd);
  }
  return err;
}

int ReadDirectoryAt(DosFs& fs, const std::string& hostDir, int dirFd, EntryVisitor visit,
                    void* context, std::shared_ptr<const DirNames>* keep) {
  DirIndex& index = fs.dirs[hostDir];
  ReleaseHeldDirectory(fs,
                       index);  // held for the read before: this one may be of another directory
  IndexClear(index, index.entries.size());
  index.valid = false;
  index.settled = false;
  timespec started;
  clock_gettime(CLOCK_REALTIME, &started);
  // The listing reads through a descriptor of its own, from the first entry; dirFd stays open.
  int own = dup(dirFd);
  DIR* dir = own < 0 ? nullptr : fdopendir(own);
  if (dir == nullptr) {
    int err = errno;
    if (own >= 0) close(own);
    Drop(fs, hostDir);
    return err;
  }
  rewinddir(dir);
  ++fs.directoryReads;
  struct stat st;
  if (fstat(dirfd(dir), &st) == 0) {
    TakeStamps(index, st);
    // Every later change of an entry sets the modification time to the clock of that moment,
    // which an old time cannot equal.
    index.settled = index.modifiedNs < Nanoseconds(started) - kSettleNs;
  }
  if (keep != nullptr) *keep = index.names;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = entry->d_type == DT_REG                                  ? kEntryRegular
                     : entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? kEntryUnresolved
                                                                              : kEntryOther;
    // A link named like a message must be followed now: one that leads nowhere takes no number.
    if (kind == kEntryUnresolved && MessageNumberOf(name) >= 0)
      kind = KindOf(dirfd(dir), entry->d_name);
    const char* stored = IndexAppend(index, name, kind);
    if (stored == nullptr) {
      err = EOVERFLOW;
      break;
    }
    if (visit != nullptr) {
      // The visitor is given the name where the store keeps it.
      DirEntry& added = index.entries.back();
      EntryKind seen = static_cast<EntryKind>(added.kind);
      visit(std::string_view(stored, added.length), seen, entry->d_type, dirfd(dir), context);
      added.kind = seen;
    }
  }
  closedir(dir);
  if (err != 0) {
    Drop(fs, hostDir);
    return err;
  }
  index.valid = true;
  return 0;
}

void ForgetDirectory(DosFs& fs, const std::string& hostDir) { Drop(fs, hostDir); }

void NoteCreated(DosFs& fs, const std::string& hostDir, const std::string& name, bool trusted) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end() || !it->second.valid) return;
  DirIndex& index = it->second;
  long e = IndexFind(index, name);
  if (e < 0 || IndexName(index, static_cast<std::size_t>(e)) != name)
    IndexAdd(index, name, kEntryRegular);
  // The index held the whole directory a moment ago and now holds the program's own change too,
  // so it stays current under the directory's new stamps. Only a change by another program in the
  // very same clock tick could hide behind them; for the numbers that is harmless, as creation is
  // exclusive and a number missed is only passed over.
  struct stat st;
  index.settled = trusted && stat(hostDir.c_str(), &st) == 0;
  if (index.settled) TakeStamps(index, st);
}

void NoteRemoved(DosFs& fs, const std::string& hostDir, const std::string& name) {
  auto it = fs.dirs.find(hostDir);
  if (it == fs.dirs.end() || !it->second.valid) return;
  IndexRemove(it->second, name);
  it->second.settled = false;
}

void NoteRenamed(DosFs& fs, const std::string& hostDir, const std::string& temporary,
                 const std::string& target, bool trusted) {
  NoteRemoved(fs, hostDir, temporary);
  NoteCreated(fs, hostDir, target, trusted);
}

bool IndexIsCurrent(DosFs& fs, const std::string& hostDir) {
  auto it = fs.dirs.find(hostDir);
  return it != fs.dirs.end() && IndexCurrent(hostDir, it->second);
}

}  // namespace qln
