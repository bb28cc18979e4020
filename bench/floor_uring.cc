// The parallel floor's work done through io_uring: each listed message is opened relative to the
// directory handle, read up to 24,190 bytes and closed by a linked chain of requests, and the
// files that its subject names as attached are sized by one status request each once its read
// is in. A ring keeps DEPTH / 3 messages in flight (DEPTH / 4 in the plain way).
//
//   qln_floor_uring [OPTION...] DIR
//     --depth D    the submission queue's entries (default 64)
//     --plain      open to an ordinary descriptor, then confirm it with a status request, read
//                  and close it (the read-ahead's own calls); by default the message is opened
//                  into a registered file slot, read and closed as one linked chain of three
//     --regbuf     read into registered buffers
//     --sqpoll     a kernel thread takes the requests off the queue (no submitting calls)
//     --async      every request handed to the kernel's worker threads at once
//     --defer      completions run only when this thread waits for them (one submitter)
//     --threads T  T rings, each on a thread of its own, taking messages from one shared counter
//
// The attached files are looked for below $QLN_DRIVE_C, else below the folder above DIR.
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor_work.h"

namespace {

using namespace qln::bench;

/// How the rings are set up and fed.
struct Options {
  unsigned depth = 64;  ///< submission queue entries of each ring
  bool plain = false;   ///< ordinary descriptors, each confirmed, instead of file slots
  bool regbuf = false;  ///< reads into registered buffers
  bool sqpoll = false;  ///< a kernel thread polls the submission queue
  bool async = false;   ///< every request handed to the kernel's workers at once
  bool defer = false;   ///< completions run only when the ring's thread waits
  int threads = 1;      ///< rings, each on a thread of its own
};

/// What the rings share: the listing, the handles and the next message to take.
struct Work {
  Options options;                   ///< as the command line gave them
  Listing listing;                   ///< the messages, in the listing's order
  int dirfd = -1;                    ///< the netmail directory
  int drive = -1;                    ///< drive C, below which the attached files are
  std::atomic<std::size_t> next{0};  ///< the next message of the listing to take
};

/// The requests a completion can answer; the low byte of its user data.
enum Op : std::uint64_t { kOpen, kConfirm, kRead, kClose, kAttached };

/// One message in flight.
struct Slot {
  char* buffer = nullptr;             ///< kReadBytes of the ring's buffers
  int pending = 0;                    ///< requests not yet completed
  int fd = -1;                        ///< the ordinary descriptor, in the plain way
  bool opened = false;                ///< the open succeeded
  struct statx confirmed;             ///< the confirming status, in the plain way (asked only)
  Attached attached[kMostAttached];   ///< the files its subject names
  struct statx sizes[kMostAttached];  ///< their status
};

/// One ring and the messages it has in flight.
struct Ring {
  Work* work = nullptr;             ///< what all the rings share
  io_uring ring;                    ///< the ring itself
  std::vector<Slot> slots;          ///< the messages in flight; slot s is file slot s
  std::unique_ptr<char[]> buffers;  ///< kReadBytes a slot, registered with --regbuf
  FolderHandles folders;            ///< the attached files' folders, opened once
  Counts counts;                    ///< what this ring found
  int active = 0;                   ///< slots holding a message
};

/// The user data of request op for slot.
std::uint64_t Tag(std::size_t slot, Op op) { return static_cast<std::uint64_t>(slot) << 8 | op; }

/// A free submission entry, submitting what is queued first when there is none.
io_uring_sqe* Entry(Ring& r) {
  io_uring_sqe* sqe = io_uring_get_sqe(&r.ring);
  while (!sqe) {
    io_uring_submit(&r.ring);
    sqe = io_uring_get_sqe(&r.ring);
  }
  return sqe;
}

/// Completes an entry that its preparation has filled in (which clears the flags): its flags,
/// with the hand-off to the kernel's workers when asked for, and the user data tag.
void Finish(Ring& r, io_uring_sqe* sqe, unsigned flags, std::uint64_t tag) {
  sqe->flags |= static_cast<std::uint8_t>(flags | (r.work->options.async ? IOSQE_ASYNC : 0));
  io_uring_sqe_set_data64(sqe, tag);
}

/// Makes room for a chain of count entries, so that no chain is split between two submissions.
void Room(Ring& r, unsigned count) {
  while (io_uring_sq_space_left(&r.ring) < count) io_uring_submit(&r.ring);
}

/// Queues the read of slot's message from fd (a file slot when fixed), hard-linked to the close
/// that follows: a read shorter than asked for (every message is) breaks an ordinary link.
void QueueRead(Ring& r, std::size_t s, int fd, bool fixed) {
  Slot& slot = r.slots[s];
  io_uring_sqe* sqe = Entry(r);
  if (r.work->options.regbuf)
    io_uring_prep_read_fixed(sqe, fd, slot.buffer, kReadBytes, 0, static_cast<int>(s));
  else io_uring_prep_read(sqe, fd, slot.buffer, kReadBytes, 0);
  Finish(r, sqe, IOSQE_IO_HARDLINK | (fixed ? IOSQE_FIXED_FILE : 0), Tag(s, kRead));
}

/// Takes the next message of the listing into slot s; false when there is none left.
bool Start(Ring& r, std::size_t s) {
  const std::size_t i = r.work->next.fetch_add(1, std::memory_order_relaxed);
  if (i >= r.work->listing.starts.size()) return false;
  Slot& slot = r.slots[s];
  slot.opened = false;
  const char* name = r.work->listing.Name(i);
  if (r.work->options.plain) {
    io_uring_sqe* sqe = Entry(r);
    io_uring_prep_openat(sqe, r.work->dirfd, name, kMessageOpenFlags, 0);
    Finish(r, sqe, 0, Tag(s, kOpen));
    slot.pending = 1;
  } else {
    Room(r, 3);
    io_uring_sqe* sqe = Entry(r);
    // A file slot has no close-on-exec flag to set: the kernel refuses the open that asks.
    io_uring_prep_openat_direct(sqe, r.work->dirfd, name, kMessageOpenFlags & ~O_CLOEXEC, 0,
                                static_cast<unsigned>(s));
    Finish(r, sqe, IOSQE_IO_LINK, Tag(s, kOpen));
    QueueRead(r, s, static_cast<int>(s), true);
    sqe = Entry(r);
    io_uring_prep_close_direct(sqe, static_cast<unsigned>(s));
    Finish(r, sqe, 0, Tag(s, kClose));
    slot.pending = 3;
  }
  ++r.active;
  return true;
}

/// Queues the status requests for the files that the message read into slot s names.
void QueueAttached(Ring& r, std::size_t s, std::size_t got) {
  Slot& slot = r.slots[s];
  int named = AttachedFiles(slot.buffer, got, slot.attached);
  for (int a = 0; a < named; ++a) {
    int folder = FolderHandle(r.folders, slot.attached[a].dir);
    if (folder < 0) continue;
    io_uring_sqe* sqe = Entry(r);
    io_uring_prep_statx(sqe, folder, slot.attached[a].name, AT_SYMLINK_NOFOLLOW, STATX_SIZE,
                        &slot.sizes[a]);
    Finish(r, sqe, 0, Tag(s, kAttached) | static_cast<std::uint64_t>(a) << 32);
    ++slot.pending;
  }
}

/// Takes one completion; starts the slot's next message when its last request is in.
void Complete(Ring& r, const io_uring_cqe& cqe) {
  const std::size_t s = (cqe.user_data & 0xffffffffu) >> 8;
  Slot& slot = r.slots[s];
  switch (static_cast<Op>(cqe.user_data & 0xff)) {
    case kOpen:
      slot.opened = cqe.res >= 0;
      if (slot.opened && r.work->options.plain) {
        slot.fd = cqe.res;
        Room(r, 3);
        io_uring_sqe* sqe = Entry(r);
        io_uring_prep_statx(sqe, slot.fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE,
                            &slot.confirmed);
        Finish(r, sqe, IOSQE_IO_HARDLINK, Tag(s, kConfirm));  // the close comes whatever fails
        QueueRead(r, s, slot.fd, false);
        sqe = Entry(r);
        io_uring_prep_close(sqe, slot.fd);
        Finish(r, sqe, 0, Tag(s, kClose));
        slot.pending += 3;
      }
      break;
    case kRead:
      if (cqe.res > 0) {
        r.counts.bytes += cqe.res;
        QueueAttached(r, s, static_cast<std::size_t>(cqe.res));
      }
      break;
    case kAttached:
      if (cqe.res == 0) {
        ++r.counts.attached;
        r.counts.attachedBytes += static_cast<long>(slot.sizes[cqe.user_data >> 32].stx_size);
      }
      break;
    case kConfirm:
    case kClose:
      break;
  }
  if (--slot.pending > 0) return;
  if (slot.opened) ++r.counts.files;
  --r.active;
  Start(r, s);
}

/// Sets up ring r; false when the kernel refuses it.
bool SetUp(Ring& r, Work& work) {
  const Options& o = work.options;
  r.work = &work;
  r.folders.drive = work.drive;
  io_uring_params params{};
  params.flags = IORING_SETUP_CQSIZE;
  params.cq_entries = o.depth * 8;
  if (o.sqpoll) {
    params.flags |= IORING_SETUP_SQPOLL;
    params.sq_thread_idle = 100;
  }
  if (o.defer) params.flags |= IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  int failed = io_uring_queue_init_params(o.depth, &r.ring, &params);
  if (failed < 0) {
    std::fprintf(stderr, "qln_floor_uring: io_uring setup: %s\n", std::strerror(-failed));
    return false;
  }
  std::size_t slots = o.depth / (o.plain ? 4 : 3);
  if (slots == 0) slots = 1;
  r.slots.resize(slots);
  r.buffers = std::make_unique<char[]>(slots * kReadBytes);
  std::vector<iovec> iov(slots);
  for (std::size_t s = 0; s < slots; ++s) {
    r.slots[s].buffer = r.buffers.get() + s * kReadBytes;
    iov[s] = {r.slots[s].buffer, kReadBytes};
  }
  if (!o.plain) failed = io_uring_register_files_sparse(&r.ring, static_cast<unsigned>(slots));
  if (failed >= 0 && o.regbuf)
    failed = io_uring_register_buffers(&r.ring, iov.data(), static_cast<unsigned>(slots));
  if (failed < 0) {
    std::fprintf(stderr, "qln_floor_uring: io_uring register: %s\n", std::strerror(-failed));
    return false;
  }
  return true;
}

/// One ring's run: fills its slots, then takes completions until the listing is used up.
void Run(Ring& r) {
  for (std::size_t s = 0; s < r.slots.size() && Start(r, s); ++s) {
  }
  while (r.active > 0) {
    io_uring_submit_and_wait(&r.ring, 1);
    unsigned head, seen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(&r.ring, head, cqe) {
      Complete(r, *cqe);
      ++seen;
    }
    io_uring_cq_advance(&r.ring, seen);
  }
}

/// Sets up ring r on the thread that then feeds it (a ring with one submitter belongs to the
/// thread that made it) and runs it; ok tells whether the kernel allowed the ring.
void SetUpAndRun(Ring& r, Work& work, bool& ok) {
  ok = SetUp(r, work);
  if (ok) Run(r);
}

/// Reads the options into o and returns the directory, or nullptr when they are not understood.
const char* ParseOptions(int argc, char** argv, Options& o) {
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--depth" && i + 1 < argc) o.depth = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--threads" && i + 1 < argc) o.threads = std::atoi(argv[++i]);
    else if (a == "--plain") o.plain = true;
    else if (a == "--regbuf") o.regbuf = true;
    else if (a == "--sqpoll") o.sqpoll = true;
    else if (a == "--async") o.async = true;
    else if (a == "--defer") o.defer = true;
    else if (a[0] != '-' && !dir) dir = argv[i];
    else return nullptr;
  }
  if (o.depth < 4 || o.threads < 1) return nullptr;
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  Work work;
  const char* dir = ParseOptions(argc, argv, work.options);
  if (!dir) {
    std::fprintf(stderr,
                 "usage: qln_floor_uring [--depth D] [--plain] [--regbuf] [--sqpoll] [--async] "
                 "[--defer] [--threads T] DIR\n");
    return 2;
  }
  work.dirfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  work.drive = OpenDriveC(dir);
  if (work.dirfd < 0 || work.drive < 0 || !ListMessages(work.dirfd, work.listing)) return 1;
  const auto threads = static_cast<std::size_t>(work.options.threads);
  std::vector<Ring> rings(threads);
  std::unique_ptr<bool[]> ok(new bool[threads]());
  std::vector<std::thread> others;
  for (std::size_t t = 1; t < threads; ++t)
    others.emplace_back(SetUpAndRun, std::ref(rings[t]), std::ref(work), std::ref(ok[t]));
  SetUpAndRun(rings[0], work, ok[0]);
  for (std::thread& t : others) t.join();
  Counts sum;
  for (std::size_t t = 0; t < threads; ++t) {
    if (!ok[t]) return 1;
    AddCounts(sum, rings[t].counts);
    io_uring_queue_exit(&rings[t].ring);
  }
  PrintCounts(sum);
  return 0;
}
