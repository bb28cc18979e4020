// The index of one host directory and its upkeep: read afresh from the host, names found by their
// folded form, the program's own creations and removals noted, and whether it is still current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// What a directory read saw an entry to be, links followed.
enum EntryKind : std::uint8_t {
  kEntryOther = 0,      ///< a directory, device, FIFO, socket, or a link to one
  kEntryRegular,        ///< a regular file
  kEntryUnresolved,     ///< a link, or a file system that does not tell: not looked at yet
  kEntryLinkToNothing,  ///< a link whose target does not exist
};

/// A host time stamp in nanoseconds.
inline std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
/// The kind of the entry name in the open directory dirFd, links followed.
EntryKind KindOf(int dirFd, const char* name);
/// The entry spelt exactly as name, else the first case variant in byte order; -1 when none.
long IndexFind(DirIndex& index, std::string_view name);
std::string_view IndexName(const DirIndex& index, std::size_t entry);
/// Whether the directory is provably as it was when its index was read (or last noted).
bool IndexCurrent(const std::string& hostDir, const DirIndex& index);
/// Drops what the index of a host directory knows, so that the next lookup reads it again.
void ForgetDirectory(DosFs& fs, const std::string& hostDir);
/// Records in the index a regular file that the program created in the host directory. When the
/// index was current just before (trusted is true: the creating lookup found no such name),
/// the directory's new stamps are taken, so that the index stays current.
void NoteCreated(DosFs& fs, const std::string& hostDir, const std::string& name, bool trusted);
/// Records in the index a file that the program removed from the host directory.
void NoteRemoved(DosFs& fs, const std::string& hostDir, const std::string& name);
/// Records in the index that the file temporary went to the name target in the same directory.
void NoteRenamed(DosFs& fs, const std::string& hostDir, const std::string& temporary,
                 const std::string& target, bool trusted);
/// Whether the file layer has an index of the host directory that holds it as it is now.
bool IndexIsCurrent(DosFs& fs, const std::string& hostDir);

/// Called once per entry while a directory is read: its name (where the index's store keeps it),
/// its kind (a visitor may resolve an
/// unresolved kind and store it back), the type the directory gave it (DT_REG, DT_LNK, ...,
/// DT_UNKNOWN when the file system does not tell), and the directory's descriptor.
using EntryVisitor = void (*)(std::string_view name, EntryKind& kind, unsigned char type, int dirFd,
                              void* context);
/// Reads a host directory afresh into its index, in the directory's own order, handing each
/// entry to visit when given; with hold, the index keeps the directory open (while the file layer
/// holds fewer than kMaxHeldDirectories), so that its entries are looked at in it. 0 or the errno
/// of the failure.
int ReadDirectory(DosFs& fs, const std::string& hostDir, EntryVisitor visit, void* context,
                  bool hold = false);
/// Reads the host directory hostDir, open as dirFd, afresh into its index as ReadDirectory does;
/// dirFd stays open. With keep, it takes a share of the store the names go to before the first
/// is visited, so that every name visited stays in place, unchanged, for as long as keep holds
/// it, whatever becomes of the index meanwhile. 0 or the errno of the failure.
int ReadDirectoryAt(DosFs& fs, const std::string& hostDir, int dirFd, EntryVisitor visit,
                    void* context, std::shared_ptr<const DirNames>* keep);

}  // namespace qln
