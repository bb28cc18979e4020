// Reading ahead on worker threads. Item i goes to slot i % window; a slot passes from the
// consumer to a worker through its turn (the item it may take next) and back through its done
// mark (the item it holds, plus 1), so that no lock is held while anything is fetched or used.
#include "platform/read_ahead.h"

#include <sched.h>

#include <limits>
#include <system_error>

namespace qln {
namespace {

/// The turn of every slot once the read-ahead stops: no item ever matches it.
constexpr std::uint64_t kStopped = std::numeric_limits<std::uint64_t>::max();

/// The most threads a forced number may ask for.
constexpr int kMaxForcedThreads = 64;

/// Slots per worker thread, and the most slots in all.
constexpr std::size_t kSlotsPerThread = 8;
constexpr std::size_t kMaxWindow = 64;

/// Waits until the slot's turn is item; false when the read-ahead stopped instead.
bool AwaitTurn(ReadAheadSlot& slot, std::uint64_t item) {
  for (;;) {
    std::uint64_t turn = slot.turn.load(std::memory_order_acquire);
    if (turn == item) return true;
    if (turn == kStopped) return false;
    slot.turn.wait(turn, std::memory_order_acquire);
  }
}

/// One worker thread: takes on the next unclaimed item, waits for its slot to be free, fetches
/// it and marks it done, until the list is used up or the read-ahead stops.
void WorkerLoop(ReadAhead& ra, int worker) {
  while (!ra.stopping.load(std::memory_order_acquire)) {
    std::uint64_t item = ra.claimed.fetch_add(1, std::memory_order_relaxed);
    if (item >= ra.items) return;
    std::size_t index = static_cast<std::size_t>(item % ra.window);
    ReadAheadSlot& slot = ra.slots[index];
    if (!AwaitTurn(slot, item)) return;
    try {
      ra.fetch(ra.context, static_cast<std::size_t>(item), index, worker);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    slot.done.store(item + 1, std::memory_order_release);
    slot.done.notify_all();
  }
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

std::size_t ReadAheadWindow(int threads) {
  if (threads <= 1) return 1;
  std::size_t window = static_cast<std::size_t>(threads) * kSlotsPerThread;
  return window < kMaxWindow ? window : kMaxWindow;
}

void StartReadAhead(ReadAhead& ra, std::size_t items, int threads, std::size_t window,
                    FetchItem fetch, void* context) {
  StopReadAhead(ra);
  ra.fetch = fetch;
  ra.context = context;
  ra.items = items;
  ra.next = 0;
  ra.window = window > 0 ? window : 1;
  ra.slots = std::make_unique<ReadAheadSlot[]>(ra.window);
  for (std::size_t i = 0; i < ra.window; ++i) ra.slots[i].turn.store(i);
  ra.claimed.store(0);
  ra.stopping.store(false);
  if (threads <= 1 || items <= 1) return;
  ra.workers.reserve(static_cast<std::size_t>(threads));
  for (int w = 0; w < threads; ++w) {
    try {
      ra.workers.emplace_back(WorkerLoop, std::ref(ra), w);
    } catch (const std::system_error&) {
      break;  // the host gives no more threads: those started do the work, or the consumer
    }
  }
}

std::size_t TakeItem(ReadAhead& ra) {
  std::size_t index = ra.next % ra.window;
  if (ra.workers.empty()) {
    ra.fetch(ra.context, ra.next, index, 0);
    return index;
  }
  ReadAheadSlot& slot = ra.slots[index];
  const std::uint64_t mark = static_cast<std::uint64_t>(ra.next) + 1;
  for (;;) {
    std::uint64_t done = slot.done.load(std::memory_order_acquire);
    if (done == mark) break;
    slot.done.wait(done, std::memory_order_acquire);
  }
  if (slot.failure) {
    std::exception_ptr failure = slot.failure;
    slot.failure = nullptr;
    std::rethrow_exception(failure);
  }
  return index;
}

void ReleaseItem(ReadAhead& ra) {
  if (!ra.workers.empty()) {
    ReadAheadSlot& slot = ra.slots[ra.next % ra.window];
    slot.turn.store(static_cast<std::uint64_t>(ra.next) + ra.window, std::memory_order_release);
    slot.turn.notify_all();
  }
  ++ra.next;
}

void StopReadAhead(ReadAhead& ra) {
  if (ra.workers.empty()) return;
  ra.stopping.store(true, std::memory_order_release);
  for (std::size_t i = 0; i < ra.window; ++i) {
    ra.slots[i].turn.store(kStopped, std::memory_order_release);
    ra.slots[i].turn.notify_all();
  }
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
