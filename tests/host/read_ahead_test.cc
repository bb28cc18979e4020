#include "host/read_ahead.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qln {
namespace {

/// A list to read ahead: each fetch writes its item number into its slot, sometimes after a
/// short wait so that the workers finish out of order, and records what the window allows.
struct Probe {
  std::vector<std::size_t> slotItem;          ///< what each slot holds
  std::vector<std::atomic<int>> fetches;      ///< per item, how often it was fetched
  std::atomic<std::size_t> consumed{0};       ///< items the consumer has released
  std::atomic<std::size_t> furthestAhead{0};  ///< the most an item was fetched ahead of consumed
  std::atomic<int> total{0};                  ///< fetches in all
  std::size_t failAt = SIZE_MAX;              ///< the item whose fetch throws
  std::thread::id consumer = std::this_thread::get_id();
  std::atomic<bool> onConsumerThread{false};  ///< a fetch ran on the consumer's thread
  int consumerRoom = 0;                       ///< the worker number the consumer fetches as
  std::atomic<bool> wrongRoom{false};         ///< a fetch ran as a worker number not its thread's

  Probe(std::size_t items, std::size_t window) : slotItem(window), fetches(items) {}
};

void FetchProbe(void* context, std::size_t item, std::size_t slot, int worker) {
  Probe& p = *static_cast<Probe*>(context);
  std::size_t ahead = item - p.consumed.load();
  std::size_t seen = p.furthestAhead.load();
  while (ahead > seen && !p.furthestAhead.compare_exchange_weak(seen, ahead)) {
  }
  const bool consumer = std::this_thread::get_id() == p.consumer;
  if (consumer) p.onConsumerThread = true;
  if (consumer ? worker != p.consumerRoom : worker < 0 || worker >= p.consumerRoom)
    p.wrongRoom = true;
  if (item % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ++p.fetches[item];
  ++p.total;
  if (item == p.failAt) throw std::runtime_error("fetch of item " + std::to_string(item));
  p.slotItem[slot] = item;
}

/// Takes every item in turn and returns the items the slots held, in the order taken; a slow
/// consumer waits a little on every fifth item, so that the workers find the window full.
std::vector<std::size_t> TakeAll(ReadAhead& ra, Probe& p, bool slowConsumer = false) {
  std::vector<std::size_t> order;
  while (ra.next < ra.items) {
    if (slowConsumer && ra.next % 5 == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    order.push_back(p.slotItem[TakeItem(ra)]);
    p.consumed = ra.next + 1;
    ReleaseItem(ra);
  }
  return order;
}

TEST(ReadAhead, EveryItemOnceAndInListOrderWithinTheWindow) {
  struct Case {
    int threads;
    std::size_t items, window;
    bool slowConsumer = false;
  };
  const Case cases[] = {{1, 0, 1},         {1, 5, 1},    {2, 0, 16},          {2, 1, 16},
                        {2, 300, 16},      {3, 300, 1},  {4, 300, 2},         {8, 1000, 64},
                        {8, 17, 64},       {16, 500, 5}, {2, 2000, 16, true}, {8, 3000, 64, true},
                        {8, 3000, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.items) +
                 " items, window " + std::to_string(c.window));
    Probe p(c.items, c.window);
    p.consumerRoom = c.threads > 1 && c.items > 1 ? c.threads - 1 : 0;  // the workers started
    ReadAhead ra;
    StartReadAhead(ra, c.items, c.threads, c.window, FetchProbe, &p);
    std::vector<std::size_t> order = TakeAll(ra, p, c.slowConsumer);
    StopReadAhead(ra);
    std::vector<std::size_t> expected(c.items);
    for (std::size_t i = 0; i < c.items; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(p.fetches[i].load(), 1) << "item " << i;
    EXPECT_LT(p.furthestAhead.load(), std::max<std::size_t>(c.window, 1));
    EXPECT_FALSE(p.wrongRoom) << "a thread fetched in another thread's room";
  }
}

/// A worker that stays busy until the consumer has fetched an item itself (or ten seconds pass).
struct BusyWorker {
  std::thread::id consumer = std::this_thread::get_id();
  std::atomic<bool> consumerFetched{false};
  std::atomic<bool> timedOut{false};
  std::vector<std::size_t> slotItem = std::vector<std::size_t>(8);
};

void FetchBusy(void* context, std::size_t item, std::size_t slot, int) {
  BusyWorker& b = *static_cast<BusyWorker*>(context);
  if (std::this_thread::get_id() == b.consumer) {
    b.consumerFetched = true;
  } else {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!b.consumerFetched && !b.timedOut)
      if (std::chrono::steady_clock::now() > until) b.timedOut = true;
  }
  b.slotItem[slot] = item;
}

TEST(ReadAhead, AConsumerWaitingOnABusyWorkerFetchesItemsItself) {
  BusyWorker b;
  ReadAhead ra;
  StartReadAhead(ra, 40, 2, 8, FetchBusy, &b);
  ASSERT_EQ(ra.workers.size(), 1u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(b.slotItem[TakeItem(ra)], i);
    ReleaseItem(ra);
  }
  EXPECT_TRUE(b.consumerFetched);
  EXPECT_FALSE(b.timedOut) << "the consumer waited for the worker instead of fetching";
}

/// Which thread fetched as each worker number, and which ended as it.
struct Ends {
  std::vector<std::thread::id> fetchedOn = std::vector<std::thread::id>(8);
  std::vector<std::thread::id> endedOn = std::vector<std::thread::id>(8);
  std::atomic<int> ends{0};
  std::vector<std::size_t> slotItem = std::vector<std::size_t>(32);
};

void FetchNoting(void* context, std::size_t item, std::size_t slot, int worker) {
  Ends& e = *static_cast<Ends*>(context);
  e.fetchedOn[static_cast<std::size_t>(worker)] = std::this_thread::get_id();
  e.slotItem[slot] = item;
}

void EndNoting(void* context, int worker) {
  Ends& e = *static_cast<Ends*>(context);
  e.endedOn[static_cast<std::size_t>(worker)] = std::this_thread::get_id();
  ++e.ends;
}

TEST(ReadAhead, EachWorkerEndsOnItsOwnThread) {
  Ends e;
  std::size_t workers = 0;
  {
    ReadAhead ra;
    StartReadAhead(ra, 2000, 4, 32, FetchNoting, &e, EndNoting);
    workers = ra.workers.size();
    while (ra.next < ra.items) {
      TakeItem(ra);
      ReleaseItem(ra);
    }
  }
  ASSERT_EQ(workers, 3u);
  EXPECT_EQ(e.ends.load(), 3);
  for (std::size_t w = 0; w < workers; ++w) {
    EXPECT_NE(e.endedOn[w], std::this_thread::get_id()) << "worker " << w;
    if (e.fetchedOn[w] != std::thread::id()) {
      EXPECT_EQ(e.endedOn[w], e.fetchedOn[w]) << "worker " << w;
    }
  }
  EXPECT_EQ(e.endedOn[workers], std::thread::id()) << "the consumer's room is no worker's";
}

TEST(ReadAhead, OneThreadFetchesEachItemOnTheConsumersThreadWhenItIsTaken) {
  Probe p(5, 1);
  ReadAhead ra;
  StartReadAhead(ra, 5, 1, 1, FetchProbe, &p);
  EXPECT_TRUE(ra.workers.empty());
  EXPECT_EQ(p.total.load(), 0);
  TakeItem(ra);
  EXPECT_EQ(p.total.load(), 1);
  ReleaseItem(ra);
  TakeAll(ra, p);
  EXPECT_EQ(p.total.load(), 5);
  EXPECT_TRUE(p.onConsumerThread);
}

TEST(ReadAhead, AFailedFetchReachesTheConsumerAtItsItemAndStopsTheRest) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Probe p(400, 16);
    p.failAt = 100;
    std::vector<std::size_t> order;
    int afterStop = 0;
    {
      ReadAhead ra;
      StartReadAhead(ra, 400, threads, 16, FetchProbe, &p);
      try {
        order = TakeAll(ra, p);
        ADD_FAILURE() << "the failure did not reach the consumer";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "fetch of item 100");
      }
      EXPECT_EQ(ra.next, 100u);
      // Leaving the scope stops the workers; nothing is fetched after that.
    }
    afterStop = p.total.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.total.load(), afterStop);
    EXPECT_LE(afterStop, 100 + 16);
  }
}

TEST(ReadAhead, AConsumerThatLeavesEarlyStopsTheWorkersWithinTheWindow) {
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Probe p(100000, 8);
    int atStop = 0;
    try {
      ReadAhead ra;
      StartReadAhead(ra, 100000, threads, 8, FetchProbe, &p);
      for (int i = 0; i < 50; ++i) {
        TakeItem(ra);
        p.consumed = ra.next + 1;
        ReleaseItem(ra);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the workers fill up
      throw std::runtime_error("signal");  // as a pending signal ends the run
    } catch (const std::runtime_error&) {
      atStop = p.total.load();
    }
    EXPECT_LE(atStop, 50 + 8);
    EXPECT_GE(atStop, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.total.load(), atStop);
  }
}

TEST(ReadAhead, ThreadCountForcedByANumberElseTheProcessorsThisRunMayUseCapped) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int usable = ReadAheadThreads("");
  EXPECT_EQ(usable, std::min(CPU_COUNT(&allowed), kMaxReadAheadThreads));
  EXPECT_EQ(ReadAheadThreads("1"), 1);
  EXPECT_EQ(ReadAheadThreads("4"), 4);
  EXPECT_EQ(ReadAheadThreads("15"), 15);
  EXPECT_EQ(ReadAheadThreads("40"), 40);  // the user's number, above the cap too
  for (const char* bad : {"0", "-2", "abc", "4x", " 4", "999", "1000"})
    EXPECT_EQ(ReadAheadThreads(bad), usable) << bad;
  // Narrowed to one processor (as a taskset narrows a run), the count follows the affinity, not
  // the machine.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int narrowed = ReadAheadThreads("");
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(narrowed, 1);

  EXPECT_EQ(ReadAheadDiskReaders(1, ""), 0);
  EXPECT_EQ(ReadAheadDiskReaders(4, "4"), 0) << "a forced count is kept";
  EXPECT_EQ(ReadAheadDiskReaders(4, ""), kMaxDiskReadThreads - 4);
  EXPECT_EQ(ReadAheadDiskReaders(4, "abc"), kMaxDiskReadThreads - 4) << "not a number";
  EXPECT_EQ(ReadAheadDiskReaders(kMaxDiskReadThreads + 1, ""), 0);
}

TEST(ReadAhead, TheWindowHoldsItsBytesOfSlotsAndAFewClaimsPerThread) {
  EXPECT_EQ(ReadAheadWindow(1, 100), 1u);
  EXPECT_EQ(ReadAheadWindow(4, 1024), kReadAheadWindowBytes / 1024);
  EXPECT_EQ(ReadAheadWindow(4, 2048), kReadAheadWindowBytes / 2048);
  EXPECT_EQ(ReadAheadWindow(64, kReadAheadWindowBytes), 64u * 4);
}

/// A list whose fetches each wait a little, sleeping (as a read waits on the disk) or busy (as
/// work on the processor keeps it).
struct Waiting {
  bool sleeps = true;
  int consumerRoom = 0;
  std::thread::id consumer = std::this_thread::get_id();
  std::atomic<bool> wrongRoom{false};
  std::vector<std::atomic<int>> fetches;
  std::vector<std::size_t> slotItem;
  Waiting(std::size_t items, std::size_t window) : fetches(items), slotItem(window) {}
};

void FetchWaiting(void* context, std::size_t item, std::size_t slot, int worker) {
  Waiting& w = *static_cast<Waiting*>(context);
  const bool consumer = std::this_thread::get_id() == w.consumer;
  if (consumer ? worker != w.consumerRoom : worker < 0 || worker >= w.consumerRoom)
    w.wrongRoom = true;
  if (w.sleeps) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  } else {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  ++w.fetches[item];
  w.slotItem[slot] = item;
}

TEST(ReadAhead, FetchesThatWaitOnTheDiskStartMoreWorkersAndBusyOnesDoNot) {
  for (bool sleeps : {true, false}) {
    SCOPED_TRACE(sleeps ? "sleeping fetches" : "busy fetches");
    const std::size_t items = 600, window = 64;
    const int threads = 2, diskReaders = 6;
    Waiting w(items, window);
    w.sleeps = sleeps;
    w.consumerRoom = threads - 1 + diskReaders;
    ReadAhead ra;
    StartReadAhead(ra, items, threads, window, FetchWaiting, &w, nullptr, diskReaders);
    std::vector<std::size_t> order;
    while (ra.next < ra.items) {
      order.push_back(w.slotItem[TakeItem(ra)]);
      ReleaseItem(ra);
    }
    const std::size_t started = ra.workers.size();
    StopReadAhead(ra);
    for (std::size_t i = 0; i < items; ++i) {
      ASSERT_EQ(order[i], i);
      ASSERT_EQ(w.fetches[i].load(), 1) << "item " << i;
    }
    EXPECT_FALSE(w.wrongRoom) << "a thread fetched in another thread's room";
    // Every fetch waits: all the workers that may start do. Busy fetches make no thread wait
    // (only a rare stray switch, as a lock inside the host can make, may count as one).
    if (sleeps) EXPECT_EQ(started, static_cast<std::size_t>(threads - 1 + diskReaders));
    else EXPECT_LT(started, static_cast<std::size_t>(threads - 1 + diskReaders));
  }
}

}  // namespace
}  // namespace qln
