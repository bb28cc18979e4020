// The listing, the attached files and the totals of the parallel floors.
#include "bench/floor_work.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qln::bench {

bool ListMessages(int dirfd, Listing& out) {
  // closedir also closes the descriptor its stream was built on, so the stream gets a duplicate
  // and dirfd stays open for the workers' later opens. The two share one read position, so a
  // second listing through dirfd would start where this one ended.
  int fd = dup(dirfd);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (!d) {
    if (fd >= 0) close(fd);
    return false;
  }
  while (dirent* e = readdir(d)) {
    std::size_t len = std::strlen(e->d_name);
    if (len < 4 || strcasecmp(e->d_name + len - 4, ".msg") != 0) continue;
    out.starts.push_back(static_cast<std::uint32_t>(out.store.size()));
    // The extra byte copies the NUL, which lets Name hand out a plain C string from inside the
    // store.
    out.store.append(e->d_name, len + 1);
  }
  closedir(d);
  return true;
}

namespace {

/// c in lower case (ASCII only, as the drive's folders are written).
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Parses one word of a subject, "C:\FOLDER\NAME", into a; false when it names no file on C.
bool ParseWord(const char* word, std::size_t len, Attached& a) {
  if (len < 4 || Lower(word[0]) != 'c' || word[1] != ':' || word[2] != '\\') return false;
  word += 3;
  len -= 3;
  // The last backslash parts folder from name, and slash == len means there is none.
  // "C:\NET\A\F.ZIP" leaves "NET\A\F.ZIP", slash 5, so dir is "net/a" and name "f.zip"; "C:\NET\"
  // has no name and is refused.
  std::size_t slash = len;
  for (std::size_t i = 0; i < len; ++i)
    if (word[i] == '\\') slash = i;
  std::size_t dirLen = slash == len ? 0 : slash;
  std::size_t nameAt = slash == len ? 0 : slash + 1;
  if (nameAt >= len) return false;
  for (std::size_t i = 0; i < dirLen; ++i) a.dir[i] = word[i] == '\\' ? '/' : Lower(word[i]);
  if (dirLen == 0) a.dir[dirLen++] = '.';
  a.dir[dirLen] = '\0';
  for (std::size_t i = nameAt; i < len; ++i) a.name[i - nameAt] = Lower(word[i]);
  a.name[len - nameAt] = '\0';
  return true;
}

}  // namespace

int AttachedFiles(const char* message, std::size_t got, Attached* out) {
  if (got < kHeaderBytes) return 0;
  const char* subject = message + kSubjectAt;
  // The subject field may fill its 72 bytes without a NUL, so the field's size bounds the scan
  // too.
  std::size_t end = 0;
  while (end < kSubjectBytes && subject[end] != '\0') ++end;
  int count = 0;
  for (std::size_t i = 0; i < end && count < kMostAttached;) {
    while (i < end && subject[i] == ' ') ++i;
    std::size_t start = i;
    while (i < end && subject[i] != ' ') ++i;
    // count moves on only for an accepted word; a refused one leaves its entry to be overwritten
    // by the next.
    if (i > start && ParseWord(subject + start, i - start, out[count])) ++count;
  }
  return count;
}

int FolderHandle(FolderHandles& handles, const char* dir) {
  for (const auto& [name, fd] : handles.opened)
    if (name == dir) return fd;
  int fd = openat(handles.drive, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failed open is stored as -1 as well, so a missing folder costs one attempt per worker.
  handles.opened.emplace_back(dir, fd);
  return fd;
}

int OpenDriveC(const char* netmail) {
  if (const char* drive = std::getenv("QLN_DRIVE_C"); drive && *drive)
    return open(drive, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string above = std::string(netmail) + "/..";
  return open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The callers add up after joining their threads, so plain additions suffice.
void AddCounts(Counts& sum, const Counts& more) {
  sum.files += more.files;
  sum.bytes += more.bytes;
  sum.attached += more.attached;
  sum.attachedBytes += more.attachedBytes;
}

void PrintCounts(const Counts& counts) {
  std::printf("%ld files, %ld bytes; %ld attached files, %ld bytes\n", counts.files, counts.bytes,
              counts.attached, counts.attachedBytes);
}

}  // namespace qln::bench
