// What the parallel floors share: the listing of the netmail directory, the files a message's
// subject names as attached, and the totals they print, so that the threaded and the io_uring
// floor do the same work and can be checked against each other and against qln_floor.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qln::bench {

/// The most that any floor reads of a message.
constexpr std::size_t kReadBytes = 24190;
/// The stored header's size, and where in it the subject lies and how long it is.
constexpr std::size_t kHeaderBytes = 190, kSubjectAt = 72, kSubjectBytes = 72;
/// The flags the program opens each message with.
constexpr int kMessageOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
/// The most attached files a subject can name (a name and a blank each, at the least).
constexpr int kMostAttached = 36;

/// The *.MSG names of a directory in the order of its listing, in one store.
struct Listing {
  std::string store;                  ///< the names, each ended by a NUL
  std::vector<std::uint32_t> starts;  ///< where each name begins in store
  /// The name of listed message i.
  const char* Name(std::size_t i) const { return store.data() + starts[i]; }
};

/// One attached file: its folder relative to drive C and its name in it, both in lower case.
struct Attached {
  char dir[kSubjectBytes + 2];   ///< "." for the top of the drive
  char name[kSubjectBytes + 1];  ///< the name within dir
};

/// Folder handles below drive C, opened the first time a folder is named; one per worker.
struct FolderHandles {
  int drive = -1;                                   ///< drive C itself
  std::vector<std::pair<std::string, int>> opened;  ///< folder and its handle (-1: cannot open)
};

/// What one worker counted; the floors print the sums.
struct Counts {
  long files = 0;          ///< messages opened
  long bytes = 0;          ///< bytes read of them
  long attached = 0;       ///< attached files found
  long attachedBytes = 0;  ///< their sizes added up
};

/// Lists directory handle dirfd's *.MSG entries (any case) into out. False when it cannot be read.
bool ListMessages(int dirfd, Listing& out);
/// The files that the subject of a message names, when got bytes of it were read (the header
/// whole): its words that start "C:\" as folder and name below drive C in lower case. Returns
/// how many it put into out (at most kMostAttached).
int AttachedFiles(const char* message, std::size_t got, Attached* out);
/// The handle of folder dir below drive C (opened once per worker), or -1.
int FolderHandle(FolderHandles& handles, const char* dir);
/// Opens drive C: $QLN_DRIVE_C, else the folder above netmail. -1 when it cannot be opened.
int OpenDriveC(const char* netmail);
/// Adds more to sum.
void AddCounts(Counts& sum, const Counts& more);
/// Prints the counts in qln_floor's words, the attached files after them.
void PrintCounts(const Counts& counts);

}  // namespace qln::bench
