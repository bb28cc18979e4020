// Reading ahead on worker threads. Item i goes to slot i % window. A worker claims the next items
// that fit the window, a few at a time (item i fits once the consumer has released item
// i - window), fetches them and marks each slot done with its item; the consumer takes the slot
// when it holds the item it wants next. A worker never sleeps holding a claimed item, so the
// item the consumer waits for is always being fetched, or unclaimed and fetched by the consumer
// itself. Nothing is locked: the counters are atomic, and a thread that has to wait sleeps on a
// futex that the other side wakes only when someone sleeps there. Workers that find the window
// full sleep until half of it is free again, so that a consumer slower than the workers wakes one
// of them once per half window (which wakes the next), not one per item. A consumer faster than
// the workers fetches items itself while it waits for its next one. Fetches that are seen waiting
// on the disk (a cold cache) have the consumer start more workers, up to a cap, so that enough
// reads are in flight; on a warm cache no fetch waits and no worker beyond one a processor starts.
#include "host/read_ahead.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <system_error>

namespace qln {
namespace {

/// The most threads a forced number may ask for.
constexpr int kMaxForcedThreads = 64;

/// Whether each worker takes a table of descriptors of its own. Not under ThreadSanitizer, which
/// knows one table per process and would take a worker's descriptor for another thread's of the
/// same number.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOwnDescriptorTables = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kOwnDescriptorTables = false;
#else
constexpr bool kOwnDescriptorTables = true;
#endif
#else
constexpr bool kOwnDescriptorTables = true;
#endif

/// The most items a worker claims at a time, and the fewest claims of that size per fetching
/// thread that the window holds.
constexpr std::size_t kChunkItems = 8;
constexpr std::size_t kClaimsPerThread = 4;

/// A claim whose fetches took longer than this a item may have waited on the disk: the worker
/// then counts its voluntary context switches to tell (a warm fetch takes a few microseconds; a
/// thread only pushed aside by others makes no voluntary switch). Only a claim of at least
/// kFewestWatched items counts, so that a stray switch (a lock inside the host) on a warm cache
/// is never taken for the disk.
constexpr std::uint64_t kSlowFetchNanoseconds = 50'000;
constexpr std::size_t kFewestWatched = 4;

/// While more workers may start for a cold cache, the consumer sleeps for at most this many items
/// at a time, so that it looks often whether the fetches wait on the disk.
constexpr std::size_t kWatchingBatch = 16;

/// How often the consumer looks again for its next item before it sleeps.
constexpr int kConsumerSpins = 2000;

/// Sleeps until the epoch moves on from seen (at once when it already has).
void SleepAt(WakeUp& w, std::uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&w.epoch), FUTEX_WAIT_PRIVATE, seen, nullptr,
          nullptr, 0);
}

/// Wakes up to count of those who sleep at w; costs nothing when nobody does.
void Wake(WakeUp& w, int count) {
  if (w.sleepers.load() == 0) return;
  w.epoch.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&w.epoch), FUTEX_WAKE_PRIVATE, count, nullptr,
          nullptr, 0);
}

/// Wakes whoever sleeps at w.
void WakeAll(WakeUp& w) { Wake(w, INT32_MAX); }

/// Sleeps at w until ready() holds. ready is looked at again after the thread counts itself among
/// the sleepers, so that a change made meanwhile is never slept through.
template <class Ready>
void SleepUntil(WakeUp& w, Ready ready) {
  while (!ready()) {
    std::uint32_t seen = w.epoch.load();
    w.sleepers.fetch_add(1);
    if (!ready()) SleepAt(w, seen);
    w.sleepers.fetch_sub(1);
  }
}

/// Fetches item into its slot on the calling thread, as worker, and marks the slot done with it.
/// What the fetch throws stays with the slot until the consumer takes the item.
void FetchInto(ReadAhead& ra, std::size_t item, int worker) {
  ReadAheadSlot& slot = ra.slots[item % ra.window];
  try {
    ra.fetch(ra.context, item, item % ra.window, worker);
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.done.store(item + 1);
}

/// Claims up to ra.chunk items that fit the window, from first; count of them. False when none
/// fits (the window is full, the list used up or the read-ahead stopped).
bool ClaimItems(ReadAhead& ra, std::size_t& first, std::size_t& count) {
  std::size_t item = ra.claimed.load();
  for (;;) {
    const std::size_t items = ra.published.load();
    if (item >= items || ra.stopping.load()) return false;
    std::size_t limit = ra.released.load() + ra.window;
    if (limit > items) limit = items;
    if (item >= limit) return false;
    std::size_t n = limit - item < ra.chunk ? limit - item : ra.chunk;
    if (ra.claimed.compare_exchange_weak(item, item + n)) {
      first = item;
      count = n;
      return true;
    }
  }
}

/// The voluntary context switches of the calling thread so far: a read that waits on the disk
/// makes one.
long VoluntarySwitches() {
  rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

std::uint64_t Nanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(t.tv_nsec);
}

/// One worker thread: claims the next items that fit the window, fetches them and marks them
/// done, until the list is used up or the read-ahead stops; sleeps, holding no item, while the
/// window is full. While more workers may start, a claim whose fetches were slow and made the
/// thread wait (a voluntary switch for each of its items, at the least) is counted as waiting on
/// the disk.
void WorkerLoop(ReadAhead& ra, int worker) {
  const std::size_t half = ra.window / 2 > 0 ? ra.window / 2 : 1;
  long switches = ra.watchDisk.load() ? VoluntarySwitches() : 0;
  for (;;) {
    const bool watch = ra.watchDisk.load(std::memory_order_relaxed);
    std::size_t first = 0, count = 0;
    if (!ClaimItems(ra, first, count)) {
      if (ra.stopping.load()) return;
      // Whether the list may grow is looked at before its length, which is final once it may not.
      const bool more = ra.growing.load();
      if (ra.claimed.load() >= ra.published.load()) {
        if (!more) return;
        // Every item published is taken on: sleep until the list grows, or is complete.
        SleepUntil(ra.grown, [&] {
          return ra.stopping.load() || !ra.growing.load() ||
                 ra.claimed.load() < ra.published.load();
        });
        if (watch) switches = VoluntarySwitches();
        continue;
      }
      // The window is full: sleep until half of it is free (or the read-ahead stops).
      SleepUntil(ra.freed, [&] {
        return ra.stopping.load() || ra.claimed.load() + half <= ra.released.load() + ra.window;
      });
      if (ra.stopping.load()) return;
      // Each worker woken wakes the next sleeper, so that the consumer wakes only one.
      Wake(ra.freed, 1);
      if (watch) switches = VoluntarySwitches();  // the sleep was a switch of its own
      continue;
    }
    const std::uint64_t start = watch ? Nanoseconds() : 0;
    for (std::size_t item = first; item < first + count; ++item) {
      if (ra.stopping.load()) return;
      FetchInto(ra, item, worker);
      if (item >= ra.awaited.load()) WakeAll(ra.fetched);
    }
    if (watch && count >= kFewestWatched && Nanoseconds() - start > count * kSlowFetchNanoseconds) {
      long now = VoluntarySwitches();
      if (now - switches >= static_cast<long>(count)) ra.diskWaits.fetch_add(1);
      switches = now;
    }
  }
}

/// A worker thread from start to end. It first takes a table of file descriptors of its own:
/// while threads share one, every read, close and status query of a descriptor counts references
/// on the shared table, and opens and closes take its lock, which costs the workers about a fifth
/// of their time. Where the host refuses, the worker shares the table, which works the same.
void WorkerMain(ReadAhead& ra, int worker) {
  if (kOwnDescriptorTables) unshare(CLONE_FILES);
  WorkerLoop(ra, worker);
  if (ra.end == nullptr) return;
  try {
    ra.end(ra.context, worker);
  } catch (...) {
    // Nothing to do: the thread ends all the same.
  }
}

/// The next unclaimed item, claimed for the consumer, when its slot is free (the consumer has
/// released the item a window before it); ra.items when there is none such.
std::size_t ClaimForConsumer(ReadAhead& ra) {
  std::size_t item = ra.claimed.load();
  while (item < ra.items && item < ra.next + ra.window) {
    if (ra.claimed.compare_exchange_weak(item, item + 1)) return item;
  }
  return ra.items;
}

/// A decimal number from 1 to kMaxForcedThreads, or 0 for any other text.
int ForcedThreads(std::string_view text) {
  if (text.empty() || text.size() > 3) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMaxForcedThreads ? value : 0;
}

/// The processors this process may run on (a taskset narrows them), at least 1.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace

int ReadAheadThreads(std::string_view forced) {
  if (int n = ForcedThreads(forced); n > 0) return n;
  int processors = UsableProcessors();
  return processors < kMaxReadAheadThreads ? processors : kMaxReadAheadThreads;
}

int ReadAheadDiskReaders(int threads, std::string_view forced) {
  if (ForcedThreads(forced) > 0 || threads <= 1 || threads >= kMaxDiskReadThreads) return 0;
  return kMaxDiskReadThreads - threads;
}

std::size_t ReadAheadWindow(int threads, std::size_t slotBytes) {
  if (threads <= 1) return 1;
  std::size_t window = kReadAheadWindowBytes / (slotBytes > 0 ? slotBytes : 1);
  std::size_t fewest = static_cast<std::size_t>(threads) * kClaimsPerThread;
  return window > fewest ? window : fewest;
}

namespace {

/// Starts the read-ahead over items items, or over a list still growing from none.
void Start(ReadAhead& ra, std::size_t items, bool growing, int threads, std::size_t window,
           FetchItem fetch, void* context, EndWorker end, int diskReaders) {
  StopReadAhead(ra);
  ra.fetch = fetch;
  ra.end = end;
  ra.context = context;
  ra.items = items;
  ra.next = 0;
  ra.window = window > 0 ? window : 1;
  ra.slots = std::make_unique<ReadAheadSlot[]>(ra.window);
  ra.published.store(items);
  ra.growing.store(growing);
  ra.claimed.store(0);
  ra.released.store(0);
  ra.stopping.store(false);
  ra.awaited.store(0);
  ra.diskWaits.store(0);
  ra.diskWaitsAnswered = 0;
  const bool workers = threads > 1 && (growing || items > 1);
  ra.diskReaders = workers && diskReaders > 0 ? diskReaders : 0;
  ra.mostWorkers = workers ? threads - 1 + ra.diskReaders : 0;
  ra.watchDisk.store(ra.diskReaders > 0);
  // Claims of a few items each, and enough of them in the window for every thread that fetches
  // from the start (those started for a cold cache mostly wait, one item at a time or not).
  const std::size_t fetching = static_cast<std::size_t>(threads > 1 ? threads : 1);
  std::size_t chunk = ra.window / (fetching * kClaimsPerThread);
  ra.chunk = chunk < 1 ? 1 : chunk > kChunkItems ? kChunkItems : chunk;
  if (!workers) return;
  ra.workers.reserve(static_cast<std::size_t>(ra.mostWorkers));
  for (int w = 0; w < threads - 1; ++w) {
    try {
      ra.workers.emplace_back(WorkerMain, std::ref(ra), w);
    } catch (const std::system_error&) {
      ra.diskReaders = 0;
      ra.watchDisk.store(false);
      break;  // the host gives no more threads: those started do the work, or the consumer
    }
  }
}

}  // namespace

void StartReadAhead(ReadAhead& ra, std::size_t items, int threads, std::size_t window,
                    FetchItem fetch, void* context, EndWorker end, int diskReaders) {
  Start(ra, items, false, threads, window, fetch, context, end, diskReaders);
}

void StartGrowingReadAhead(ReadAhead& ra, int threads, std::size_t window, FetchItem fetch,
                           void* context, EndWorker end, int diskReaders) {
  Start(ra, 0, true, threads, window, fetch, context, end, diskReaders);
}

void PublishItems(ReadAhead& ra, std::size_t items) {
  ra.published.store(items);
  WakeAll(ra.grown);
}

void EndItems(ReadAhead& ra) {
  ra.items = ra.published.load();
  ra.growing.store(false);
  WakeAll(ra.grown);
}

namespace {

/// Starts a worker for each claim newly seen waiting on the disk, while more may start.
void StartDiskReaders(ReadAhead& ra) {
  const std::uint32_t waits = ra.diskWaits.load();
  while (ra.diskReaders > 0 && ra.diskWaitsAnswered < waits) {
    try {
      ra.workers.emplace_back(WorkerMain, std::ref(ra), static_cast<int>(ra.workers.size()));
    } catch (const std::system_error&) {
      ra.diskReaders = 0;  // the host gives no more threads
    }
    ++ra.diskWaitsAnswered;
    if (ra.diskReaders > 0) --ra.diskReaders;
    if (ra.diskReaders == 0) ra.watchDisk.store(false, std::memory_order_relaxed);
  }
}

}  // namespace

std::size_t TakeItem(ReadAhead& ra) {
  std::size_t index = ra.next % ra.window;
  if (ra.workers.empty()) {
    ra.fetch(ra.context, ra.next, index, ra.mostWorkers);
    return index;
  }
  // Claims seen waiting on the disk start more workers: the consumer looks at each item it takes.
  if (ra.diskReaders > 0 && ra.diskWaits.load(std::memory_order_relaxed) != ra.diskWaitsAnswered)
    StartDiskReaders(ra);
  ReadAheadSlot& slot = ra.slots[index];
  auto done = [&ra](std::size_t item) {
    return ra.slots[item % ra.window].done.load() == item + 1;
  };
  // While its next item is still being fetched and every worker is at work, the consumer fetches
  // the first item nobody has taken on yet (in a room of its own, after the workers'), rather
  // than wait idle: on a machine with few processors it is one more reader. While workers sleep
  // they are about to be woken for the items it waits for, and its own work comes first; once
  // every item the window allows is taken on, it waits, looking again a while before it sleeps.
  const int own = ra.mostWorkers;
  int spins = 0;
  // Workers slower than the consumer would wake it for every item: it sleeps until a batch
  // of items is fetched instead, then until its next one is, should that still be missing.
  std::size_t batch = ra.window / 2 > 0 ? ra.window / 2 : 1;
  while (!done(ra.next)) {
    if (std::size_t item = ra.freed.sleepers.load() == 0 ? ClaimForConsumer(ra) : ra.items;
        item < ra.items) {
      FetchInto(ra, item, own);
      continue;
    }
    if (spins++ < kConsumerSpins) continue;
    if (ra.diskReaders > 0 && batch > kWatchingBatch) batch = kWatchingBatch;
    std::size_t last = ra.items - 1;
    std::size_t target = ra.next + batch - 1 < last ? ra.next + batch - 1 : last;
    ra.awaited.store(target);
    // Workers asleep on a full window are woken first: the items up to target fit it now, as
    // the count of released items, brought up to date, tells them.
    ra.released.store(ra.next);
    WakeAll(ra.freed);
    SleepUntil(ra.fetched, [&] { return done(target); });
    batch = 1;
  }
  if (slot.failure) {
    std::exception_ptr failure = slot.failure;
    slot.failure = nullptr;
    std::rethrow_exception(failure);
  }
  return index;
}

void ReleaseItem(ReadAhead& ra) {
  ++ra.next;
  if (ra.workers.empty()) return;
  // Sleeping workers wait for half the window to be free; waking one at each half window is
  // enough, as each of them needs at least that many items released before it fits and each
  // wakes the next. (Should the consumer have to wait, it wakes them all first.) Before a wake
  // the count is told in full order, so that a worker about to sleep either sees it or is woken;
  // in between it is told once a claim's worth of items, which is all a worker's next claim
  // needs, so that the workers' reads of it do not pull its line away at every item.
  const std::size_t half = ra.window / 2 > 0 ? ra.window / 2 : 1;
  if (ra.next % half == 0) {
    ra.released.store(ra.next);
    Wake(ra.freed, 1);
  } else if (ra.next % ra.chunk == 0) {
    ra.released.store(ra.next, std::memory_order_release);
  }
}

void StopReadAhead(ReadAhead& ra) {
  if (ra.workers.empty()) return;
  ra.stopping.store(true);
  WakeAll(ra.freed);
  WakeAll(ra.grown);
  for (std::thread& worker : ra.workers) {
    if (worker.joinable()) worker.join();
  }
  ra.workers.clear();
}

ReadAhead::~ReadAhead() {
  try {
    StopReadAhead(*this);
  } catch (...) {
    // A join that fails leaves nothing to do: the process is ending through its exit path.
  }
}

}  // namespace qln
