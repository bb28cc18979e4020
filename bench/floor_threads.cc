// A parallel floor of the netmail scan: the work the read-ahead's workers do, without any of the
// program's own. THREADS threads take the listed messages in the listing's order through one
// shared counter; each opens its message relative to the directory handle, confirms it with a
// status call, reads up to 24,190 bytes of it and closes it, and sizes with a status call the
// files that the message's subject names as attached (relative to their folder's handle).
//
//   qln_floor_threads [--no-confirm] [--own-table] DIR [THREADS]
//
// --no-confirm leaves out the status call after each open, as the io_uring floor's chain of
// registered file slots has to (it can ask no status of a slot). --own-table gives each thread a
// descriptor table of its own (a copy, made when it starts), so that the threads' opens and
// closes do not all take the one table's lock. THREADS defaults to the processors this process may
// run on; the attached files are looked for below $QLN_DRIVE_C, else below the folder above DIR.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/floor_work.h"

namespace {

using namespace qln::bench;

/// What all the workers share: the listing, the handles and the next message to take.
struct Work {
  Listing listing;                   ///< the messages, in the listing's order
  int dirfd = -1;                    ///< the netmail directory
  int drive = -1;                    ///< drive C, below which the attached files are
  bool confirm = true;               ///< a status call confirms each message opened
  bool ownTable = false;             ///< each thread opens into a descriptor table of its own
  std::atomic<bool> unshared{true};  ///< every thread that asked got a table of its own
  std::atomic<std::size_t> next{0};
};

/// One worker: takes messages until the listing is used up, and counts what it found.
void Worker(Work& work, Counts& counts) {
  if (work.ownTable && unshare(CLONE_FILES) != 0) work.unshared = false;
  auto buffer = std::make_unique<char[]>(kReadBytes);
  FolderHandles folders;
  folders.drive = work.drive;
  Attached attached[kMostAttached];
  const std::size_t messages = work.listing.starts.size();
  for (std::size_t i; (i = work.next.fetch_add(1, std::memory_order_relaxed)) < messages;) {
    int fd = openat(work.dirfd, work.listing.Name(i), kMessageOpenFlags);
    if (fd < 0) continue;
    struct stat st;
    if (work.confirm && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd);
      continue;
    }
    ssize_t got = read(fd, buffer.get(), kReadBytes);
    close(fd);
    ++counts.files;
    if (got <= 0) continue;
    counts.bytes += got;
    int named = AttachedFiles(buffer.get(), static_cast<std::size_t>(got), attached);
    for (int a = 0; a < named; ++a) {
      int folder = FolderHandle(folders, attached[a].dir);
      struct stat file;
      if (folder < 0 || fstatat(folder, attached[a].name, &file, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      ++counts.attached;
      counts.attachedBytes += file.st_size;
    }
  }
}

/// The processors this process may run on, at least 1.
int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Work work;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--no-confirm") == 0) work.confirm = false;
    else if (std::strcmp(argv[first], "--own-table") == 0) work.ownTable = true;
    else break;
  }
  if (argc - first != 1 && argc - first != 2) {
    std::fprintf(stderr, "usage: qln_floor_threads [--no-confirm] [--own-table] DIR [THREADS]\n");
    return 2;
  }
  const char* dir = argv[first];
  int threads = argc - first == 2 ? std::atoi(argv[first + 1]) : Processors();
  if (threads < 1) threads = 1;
  work.dirfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  work.drive = OpenDriveC(dir);
  if (work.dirfd < 0 || work.drive < 0 || !ListMessages(work.dirfd, work.listing)) return 1;
  std::vector<Counts> counts(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(Worker, std::ref(work), std::ref(counts[static_cast<std::size_t>(t)]));
  Worker(work, counts[0]);
  for (std::thread& w : workers) w.join();
  if (!work.unshared) {
    std::fprintf(stderr, "qln_floor_threads: no descriptor table of its own for a thread\n");
    return 1;
  }
  Counts sum;
  for (const Counts& c : counts) AddCounts(sum, c);
  PrintCounts(sum);
  return 0;
}
