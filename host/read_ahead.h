// Reading ahead on worker threads: the items of a list fetched in parallel into a bounded window
// of slots, and handed to the one consumer strictly in the order of the list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace qln {

/// Fetches item into the caller's slot number slot. It runs on worker thread worker (0 to the
/// most workers - 1), or on the consumer's own thread as worker number the most workers (0 when
/// there are none), so that one room of scratch per number serves them all. It may touch only
/// that slot, that worker's scratch, and what nobody changes while the read-ahead runs. Whatever
/// it throws reaches the consumer when it takes that item. A worker thread has a table of file
/// descriptors of its own (a copy of the process's as the worker starts, so that the workers'
/// opens and closes do not all queue for one table): a descriptor that a fetch opens there may be
/// used and closed on that thread only.
using FetchItem = void (*)(void* context, std::size_t item, std::size_t slot, int worker);
/// Called on each worker thread as it ends, to close there what its fetches kept open.
using EndWorker = void (*)(void* context, int worker);

/// The most threads that fetch (the consumer's included) on a warm cache, however many
/// processors there are: one for each processor the run may use up to this many.
constexpr int kMaxReadAheadThreads = 16;
/// The most threads that fetch in all once the fetches are seen waiting on the disk (a cold
/// cache): the workers beyond one per processor each mostly wait for a read, so that enough reads
/// are in flight for the disk to overlap them.
constexpr int kMaxDiskReadThreads = 48;
/// The bytes of slots the window holds: the number of slots is this over the size of one.
constexpr std::size_t kReadAheadWindowBytes = std::size_t{1} << 20;

/// The bytes of one cache line: counters that different threads write each get one of their own,
/// so that a write by one thread does not take the line from under the others' reads.
constexpr std::size_t kCacheLine = 64;

/// A point that threads sleep at until another tells them that something changed: a count of
/// sleepers, so that telling costs nothing while nobody sleeps, and the word they sleep on.
struct alignas(kCacheLine) WakeUp {
  std::atomic<std::uint32_t> epoch{0};     ///< moves on each time sleepers are woken
  std::atomic<std::uint32_t> sleepers{0};  ///< threads asleep here, or about to be
};

/// One slot of the window.
struct ReadAheadSlot {
  std::atomic<std::size_t> done{0};  ///< the item it holds, plus 1; 0 while it holds none
  std::exception_ptr failure;        ///< what the fetch of the item it holds threw
};

/// A read-ahead over items 0 to items - 1. With no workers every item is fetched on the
/// consumer's thread when it is taken, exactly as a plain loop would. The workers are stopped
/// and joined when it ends, however the consumer leaves (an exception unwinding included).
struct ReadAhead {
  FetchItem fetch = nullptr;
  EndWorker end = nullptr;
  void* context = nullptr;
  std::size_t items = 0;                   ///< the length of the list, once it is complete
  std::size_t window = 1;                  ///< the slots: items are fetched at most this far ahead
  std::size_t chunk = 1;                   ///< the most items a worker claims at a time
  int mostWorkers = 0;                     ///< worker numbers 0 to this - 1; the consumer's is this
  int diskReaders = 0;                     ///< workers that may still start for a cold cache
  std::atomic<bool> watchDisk{false};      ///< workers count claims that waited on the disk
  std::unique_ptr<ReadAheadSlot[]> slots;  ///< the window; item i goes to slot i % window
  /// The items the list holds so far: workers fetch these.
  alignas(kCacheLine) std::atomic<std::size_t> published{0};
  std::atomic<bool> growing{false};   ///< the list may still grow: workers wait for more
  std::atomic<bool> stopping{false};  ///< the consumer has stopped the workers
  WakeUp grown;                       ///< workers wait here for the list to grow
  /// The next item a worker takes on.
  alignas(kCacheLine) std::atomic<std::size_t> claimed{0};
  /// The items the consumer is done with, as far as the workers need to know: it lags behind
  /// ra.next by less than a claim, and is brought up to it whenever a worker is to be woken.
  alignas(kCacheLine) std::atomic<std::size_t> released{0};
  std::atomic<std::size_t> awaited{0};  ///< the item whose fetch wakes the sleeping consumer
  WakeUp fetched;                       ///< the consumer waits here for the item awaited
  WakeUp freed;                         ///< workers wait here for room in the window
  /// Claims whose fetches waited on the disk.
  alignas(kCacheLine) std::atomic<std::uint32_t> diskWaits{0};
  std::uint32_t diskWaitsAnswered = 0;  ///< of those, the ones a worker was started for
  std::vector<std::thread> workers;
  std::size_t next = 0;  ///< the next item the consumer takes

  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();
};

/// The threads that fetch, the consumer's own included: forced (a decimal number from 1, as the
/// QLN_THREADS environment variable gives it) when it is one, else the processors this process
/// may run on (its affinity, which a taskset narrows); at most kMaxReadAheadThreads unless
/// forced, at least 1. 1 means no worker threads at all.
int ReadAheadThreads(std::string_view forced);
/// The workers that may start beyond those of threads once the fetches wait on the disk: up to
/// kMaxDiskReadThreads fetching threads in all; none for one thread, nor where forced (the
/// QLN_THREADS text) gives the number.
int ReadAheadDiskReaders(int threads, std::string_view forced);
/// The window for that many fetching threads (disk readers included) and slots of slotBytes
/// bytes each: kReadAheadWindowBytes of slots, and never fewer than a few claims per thread.
std::size_t ReadAheadWindow(int threads, std::size_t slotBytes);
/// Starts fetching items 0 to items - 1 on threads threads, the consumer's included: threads - 1
/// worker threads (none when threads is 1 or less, fewer when the host gives no more) into a
/// window of window slots (at least 1); end, when given, is called on each worker as it ends.
/// Up to diskReaders more workers start, one at a time while the consumer waits, as the fetches
/// are seen waiting on the disk; the consumer fetches as worker number threads - 1 + diskReaders.
void StartReadAhead(ReadAhead& ra, std::size_t items, int threads, std::size_t window,
                    FetchItem fetch, void* context, EndWorker end = nullptr, int diskReaders = 0);
/// Starts fetching a list that is still being made, as StartReadAhead does a complete one: the
/// workers fetch items as PublishItems adds them; the consumer takes none until EndItems. The
/// workers start at once (for threads above 1), whatever the list's length turns out to be.
void StartGrowingReadAhead(ReadAhead& ra, int threads, std::size_t window, FetchItem fetch,
                           void* context, EndWorker end = nullptr, int diskReaders = 0);
/// The list being made now holds items items (never fewer than before): workers may fetch them.
/// Whatever fetch reads of those items must be in place before the call.
void PublishItems(ReadAhead& ra, std::size_t items);
/// The list being made is complete with the items published: the consumer may take them.
void EndItems(ReadAhead& ra);
/// Waits until the next item of the list is fetched and returns its slot; the item taken is
/// ra.next. Rethrows what its fetch threw. Only while ra.next < ra.items.
std::size_t TakeItem(ReadAhead& ra);
/// Done with the item taken last: its slot may take a later item. ra.next moves on.
void ReleaseItem(ReadAhead& ra);
/// Stops the workers and waits for them: each finishes the item it is fetching and takes no
/// other. Nothing more is fetched afterwards. Safe to call again.
void StopReadAhead(ReadAhead& ra);

}  // namespace qln
