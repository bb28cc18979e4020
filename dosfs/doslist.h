// Listings of a directory: the files a wildcard matches, every entry with its kind, and the
// message numbers its entries take; the directory stays open for its entries to be opened in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/dosfs.h"
#include "util/message_number.h"

namespace qln {

/// A directory held open while its listing is worked through (it closes itself when it goes): each
/// listed entry is opened relative to it, by the name the listing gave, never by resolving a path
/// again.
struct DosDirectory {
  int fd = -1;                  ///< the open directory; -1 when closed
  std::string hostPath;         ///< where it is on the host, the key of its index
  bool missing = false;         ///< the last listing found no such directory: nothing to list
  bool notDirectory = false;    ///< a listed name found to be a link or no directory: left alone
  DosTestMode* test = nullptr;  ///< the test mode of the layer that listed it, if any
  /// The names DosReadListing handed out, kept in place until the directory is closed.
  std::shared_ptr<const DirNames> names;

  DosDirectory() = default;
  DosDirectory(DosDirectory&& other) noexcept;
  DosDirectory& operator=(DosDirectory&& other) noexcept;
  DosDirectory(const DosDirectory&) = delete;
  DosDirectory& operator=(const DosDirectory&) = delete;
  ~DosDirectory();
};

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
/// "." (unless hidden; "." and ".." never), in the directory's own order, each with its kind as
/// it is itself (links are not followed), with one read of it; the directory stays open in dir
/// for DosOpenEntry until DosCloseDirectory. 0 or a DOS error (dir closed).
int DosListEntries(DosFs& fs, std::string_view dosDir, DosDirectory& dir,
                   std::vector<DosListed>& entries, bool hidden = false);
/// Opens the directory dosDir names and lists the names of its regular files that pattern
/// ("*.MSG") matches without regard to case, in the directory's own order, leaving out names that
/// begin with "." and symbolic links, with one read of it; the directory stays open in dir for
/// DosOpenEntry until DosCloseDirectory. 0 or a DOS error (dir closed): 3 with dir.missing set when
/// no such directory exists, else the directory is there but cannot be read (no permission, a path
/// longer than the host allows, ...).
int DosListDirectory(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                     DosDirectory& dir, std::vector<std::string>& names);
/// Takes one name of a listing, as the listing reads it. The name stays in place, unchanged,
/// until its directory is closed or listed again, whatever the file layer does meanwhile (the
/// directory read afresh, its index dropped), so that other threads may read it there once told.
using DosTakeName = void (*)(void* context, std::string_view name);
/// Opens the directory dosDir names into dir for DosReadListing, as DosListDirectory opens it: 0
/// or a DOS error (dir closed), 3 with dir.missing set when no such directory exists.
int DosOpenListing(DosFs& fs, std::string_view dosDir, DosDirectory& dir);
/// Reads the directory that DosOpenListing opened with one pass, handing take each name that
/// DosListDirectory would list, in the same order, as it is read: names may be worked on while the
/// listing goes on. 0 or a DOS error, after which the names taken are no listing; dir stays open
/// either way, and keeps the names, for whoever works on them to close once they are done.
int DosReadListing(DosFs& fs, DosDirectory& dir, std::string_view pattern, DosTakeName take,
                   void* context);
/// Lists every entry of the directory name in the open directory parent as DosListEntries does,
/// the directory opened from parent's handle by the name parent's listing gave, never by its
/// path again and never through a symbolic link: a link put there since the listing (or anything
/// else that is no directory) gives 3 with dir.notDirectory set, and is not looked into; one
/// gone gives 3 with dir.missing set. 0 or a DOS error (dir closed).
int DosListEntriesIn(DosFs& fs, const DosDirectory& parent, std::string_view name,
                     DosDirectory& dir, std::vector<DosListed>& entries, bool hidden = false);
/// Which directory a listing read, whatever path led there: its device and inode.
struct DosDirectoryId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DosDirectoryId&) const = default;
};
/// The identity of an open directory; false when it is closed.
bool DosIdOf(const DosDirectory& dir, DosDirectoryId& id);
/// Closes a directory that DosListDirectory opened; nothing when it is closed.
void DosCloseDirectory(DosDirectory& dir);
/// The message numbers that entries of dosDir take: every entry named as a message file, in any
/// case, that a probe would not find missing. Answered from the directory's index once it is
/// known to be current: 0 and the numbers, 3 when the directory is missing, else the DOS error
/// of a directory that cannot be listed.
int DosTakenMessageNumbers(DosFs& fs, std::string_view dosDir, MessageNumberSet& taken);

}  // namespace qln
