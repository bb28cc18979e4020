// Wildcard listings of a directory, listings of every entry with its kind, and the message
// numbers that its index holds.
#include "dosfs/doslist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dosfs/doserror.h"
#include "dosfs/dospath.h"
#include "dosfs/dostest.h"
#include "util/text.h"

namespace qln {
namespace {

// "*" stands for any run of characters, "?" for any one; letters match in either case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Listing {
  std::string_view pattern;
  DosTakeName take;
  void* context;
  DosTestMode* test;      ///< the directory's test mode, if any
  std::string_view host;  ///< the directory on the host
  int fault = kOk;        ///< the fault that ended the listing, if any
};

void AddName(void* names, std::string_view name) {
  static_cast<std::vector<std::string>*>(names)->emplace_back(name);
}

// Takes an entry that matches and is a regular file itself. A symbolic link is never taken,
// whatever it leads to: what it names is not the directory's to offer.
void TakeMatching(std::string_view name, EntryKind&, unsigned char type, int dirFd, void* context) {
  Listing& listing = *static_cast<Listing*>(context);
  if (listing.fault != kOk || name.empty() || name[0] == '.' ||
      !WildcardMatch(listing.pattern, name))
    return;
  if (type == DT_UNKNOWN) {  // a file system that does not tell: the entry itself is looked at
    struct stat st;
    if (fstatat(dirFd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      return;
  } else if (type != DT_REG) {
    return;
  }
  if (listing.test != nullptr) {
    listing.fault = DosFaultFor(listing.test, DosCall::kListed, listing.host);
    if (listing.fault != kOk) return;
  }
  listing.take(listing.context, name);
}

/// A listing of every entry: where the entries go, and whether names beginning with "." are
/// taken too.
struct EveryListing {
  std::vector<DosListed>* entries;
  bool hidden;
};

// Takes every entry with its kind as it is itself; only an entry whose kind the file system
// does not tell is looked at, without following a link.
void TakeEvery(std::string_view name, EntryKind&, unsigned char type, int dirFd, void* context) {
  const auto& listing = *static_cast<const EveryListing*>(context);
  std::vector<DosListed>& entries = *listing.entries;
  if (name.empty() || name == "." || name == ".." || (name[0] == '.' && !listing.hidden)) return;
  DosListed listed{std::string(name), ListedKind::kOther};
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirFd, listed.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type == DT_REG) listed.kind = ListedKind::kRegular;
  if (type == DT_DIR) listed.kind = ListedKind::kDirectory;
  entries.push_back(std::move(listed));
}

/// Reads the directory just opened into dir (or not: the errno of the open in err) with one
/// pass, handing each entry to visit. 0 or a DOS error (dir closed).
int ReadOpened(DosFs& fs, DosDirectory& dir, int err, EntryVisitor visit, void* context) {
  if (err == 0) {
    err = ReadDirectoryAt(fs, dir.hostPath, dir.fd, visit, context, nullptr);
  } else {
    ForgetDirectory(fs, dir.hostPath);
  }
  if (err == 0) return kOk;
  DosCloseDirectory(dir);
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
}

/// Opens the directory dosDir names into dir. 0, or a DOS error and the errno of the open in err
/// (dir closed).
int OpenListed(DosFs& fs, std::string_view dosDir, DosDirectory& dir, int& err) {
  err = 0;
  DosCloseDirectory(dir);
  ResolvedPath path = ResolvePath(fs, dosDir, NewName::kAsGiven);
  dir.hostPath = std::move(path.host);
  dir.notDirectory = false;
  dir.missing = path.presence == Presence::kMissing || path.presence == Presence::kNoDirectory;
  if (dir.missing) return kPathNotFound;
  dir.test = fs.test;
  if (int fault = DosFaultFor(fs.test, DosCall::kList, dir.hostPath); fault != kOk) return fault;
  dir.fd = open(dir.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  err = dir.fd < 0 ? errno : 0;
  dir.missing = err == ENOENT || err == ENOTDIR;
  return kOk;
}

/// Opens the directory dosDir names into dir and reads it with one pass, handing each entry to
/// visit. 0 or a DOS error (dir closed).
int OpenAndRead(DosFs& fs, std::string_view dosDir, DosDirectory& dir, EntryVisitor visit,
                void* context) {
  int err = 0;
  if (int fault = OpenListed(fs, dosDir, dir, err); fault != kOk) return fault;
  return ReadOpened(fs, dir, err, visit, context);
}

/// Reads the open directory dir with one pass as a listing of message files; dir stays open, and
/// keeps the names it handed out.
int ReadListed(DosFs& fs, DosDirectory& dir, Listing& listing) {
  listing.test = dir.test;
  listing.host = dir.hostPath;
  int err = ReadDirectoryAt(fs, dir.hostPath, dir.fd, TakeMatching, &listing, &dir.names);
  if (err != 0) return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  if (listing.fault != kOk) ForgetDirectory(fs, dir.hostPath);
  return listing.fault;
}

}  // namespace

int DosListDirectory(DosFs& fs, std::string_view dosDir, std::string_view pattern,
                     DosDirectory& dir, std::vector<std::string>& names) {
  names.clear();
  int err = DosOpenListing(fs, dosDir, dir);
  if (err == kOk) err = DosReadListing(fs, dir, pattern, AddName, &names);
  if (err != kOk) {
    DosCloseDirectory(dir);
    names.clear();
  }
  // The names are copies: the directory need not keep the store they were handed out of, which
  // the next read of it may then use again.
  dir.names.reset();
  return err;
}

int DosOpenListing(DosFs& fs, std::string_view dosDir, DosDirectory& dir) {
  int err = 0;
  if (int fault = OpenListed(fs, dosDir, dir, err); fault != kOk) return fault;
  if (err == 0) return kOk;
  ForgetDirectory(fs, dir.hostPath);
  DosCloseDirectory(dir);
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
}

int DosReadListing(DosFs& fs, DosDirectory& dir, std::string_view pattern, DosTakeName take,
                   void* context) {
  Listing listing{pattern, take, context, nullptr, {}};
  return ReadListed(fs, dir, listing);
}

int DosListEntries(DosFs& fs, std::string_view dosDir, DosDirectory& dir,
                   std::vector<DosListed>& entries, bool hidden) {
  entries.clear();
  EveryListing listing{&entries, hidden};
  int err = OpenAndRead(fs, dosDir, dir, TakeEvery, &listing);
  if (err != kOk) entries.clear();
  return err;
}

int DosListEntriesIn(DosFs& fs, const DosDirectory& parent, std::string_view name,
                     DosDirectory& dir, std::vector<DosListed>& entries, bool hidden) {
  entries.clear();
  DosCloseDirectory(dir);
  dir.hostPath = Join(parent.hostPath, name);
  dir.test = fs.test;
  dir.missing = dir.notDirectory = false;
  if (int fault = DosFaultFor(fs.test, DosCall::kList, dir.hostPath); fault != kOk) return fault;
  // By the name the parent's listing gave, in the very directory listed: a name that has become
  // a link since is refused by the open itself, not looked at first and followed after.
  const std::string spelt(name);
  int err = 0;
  if (parent.fd < 0 || name.empty() || name.find('/') != std::string_view::npos) {
    err = ENOENT;
  } else {
    dir.fd = openat(parent.fd, spelt.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    err = dir.fd < 0 ? errno : 0;
  }
  dir.missing = err == ENOENT;
  dir.notDirectory = err == ELOOP || err == ENOTDIR;
  EveryListing listing{&entries, hidden};
  err = ReadOpened(fs, dir, err, TakeEvery, &listing);
  if (dir.notDirectory) err = kPathNotFound;
  if (err != kOk) entries.clear();
  return err;
}

bool DosIdOf(const DosDirectory& dir, DosDirectoryId& id) {
  struct stat st;
  if (dir.fd < 0 || fstat(dir.fd, &st) != 0) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return true;
}

DosDirectory::DosDirectory(DosDirectory&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      hostPath(std::move(other.hostPath)),
      missing(other.missing),
      notDirectory(other.notDirectory),
      test(other.test),
      names(std::move(other.names)) {}

DosDirectory& DosDirectory::operator=(DosDirectory&& other) noexcept {
  if (this == &other) return *this;
  DosCloseDirectory(*this);
  fd = std::exchange(other.fd, -1);
  hostPath = std::move(other.hostPath);
  missing = other.missing;
  notDirectory = other.notDirectory;
  test = other.test;
  names = std::move(other.names);
  return *this;
}

DosDirectory::~DosDirectory() { DosCloseDirectory(*this); }

void DosCloseDirectory(DosDirectory& dir) {
  if (dir.fd >= 0) close(dir.fd);
  dir.fd = -1;
  dir.names.reset();
}

int DosTakenMessageNumbers(DosFs& fs, std::string_view dosDir, MessageNumberSet& taken) {
  ResolvedPath dir = ResolvePath(fs, dosDir, NewName::kAsGiven);
  if (dir.presence == Presence::kMissing || dir.presence == Presence::kNoDirectory)
    return kPathNotFound;
  // The index answers once it is known to hold the directory as it is now: read just now, or
  // provably unchanged since it was read or since the program's own last change.
  auto it = fs.dirs.find(dir.host);
  if (it == fs.dirs.end() || !IndexCurrent(dir.host, it->second)) {
    int err = ReadDirectory(fs, dir.host, nullptr, nullptr);
    if (err != 0) return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err);
    it = fs.dirs.find(dir.host);
  }
  taken = it->second.numbers;
  return kOk;
}

}  // namespace qln
