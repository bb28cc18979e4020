// The frame both scans read ahead in: the files of a listing fetched on worker threads into a
// window of slots, each slot with the errors its fetch met, and taken strictly in the listing's
// order on the scan's own thread, which reports them. Every fetching thread works in a room of
// scratch of its own and looks files up through a file layer of its own: the workers each through
// one that holds the directories it reads open on that thread (closed there as it ends), with the
// drives and test mode of the run's and the current directory taken once; the scan's thread through
// the run's.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dosfs/dospath.h"
#include "host/read_ahead.h"

namespace qln {

/// The room of one fetching thread: the scan's scratch and the file layer it looks files up
/// through. The scratch is made by the thread that fetches in the room, at its first fetch: the
/// rooms of workers that never start (those kept for a cold cache) cost no memory, and the others'
/// pages are first touched on their own threads, not on the scan's before any fetch can start.
template <class Scratch>
struct FetchRoom {
  std::unique_ptr<Scratch> scratch;
  DosFs* fs = nullptr;  ///< own, or the run's for the scan's thread
  DosFs own;            ///< a worker's own file layer
};

/// Fetches item of the listing into slot, working in scratch and looking files up through fs;
/// writes nothing anywhere else (what shows is done when the scan takes the slot).
template <class Context, class Scratch, class Slot>
using FetchInto = void (*)(const Context& context, std::size_t item, Scratch& scratch, DosFs& fs,
                           Slot& slot);

/// A read-ahead over one listing. The read-ahead is the last member: whatever ends the scan, its
/// workers have stopped before the rooms and slots they use go.
template <class Context, class Scratch, class Slot>
struct FetchAhead {
  const Context* context = nullptr;  ///< what the fetches read: nothing changes it meanwhile
  FetchInto<Context, Scratch, Slot> fetch = nullptr;
  std::unique_ptr<FetchRoom<Scratch>[]> rooms;  ///< one per fetching thread, by worker number
  std::vector<Slot> slots;                      ///< the window
  ReadAhead readAhead;
};

namespace fetch_ahead {

template <class Context, class Scratch, class Slot>
void Fetch(void* frame, std::size_t item, std::size_t slot, int worker) {
  auto& f = *static_cast<FetchAhead<Context, Scratch, Slot>*>(frame);
  FetchRoom<Scratch>& room = f.rooms[static_cast<std::size_t>(worker)];
  if (!room.scratch) room.scratch = std::make_unique<Scratch>();
  f.fetch(*f.context, item, *room.scratch, *room.fs, f.slots[slot]);
}

template <class Context, class Scratch, class Slot>
void End(void* frame, int worker) {
  auto& f = *static_cast<FetchAhead<Context, Scratch, Slot>*>(frame);
  DosReleaseDirectories(f.rooms[static_cast<std::size_t>(worker)].own);
}

}  // namespace fetch_ahead

/// Starts fetching items 0 to items - 1 of context's listing on threads threads, the scan's own
/// included, which fetches through scanFs; up to diskReaders more workers start should the
/// fetches wait on the disk. growing: the listing is still being read, its items published to
/// f.readAhead as they come and ended there (items is then 0).
template <class Context, class Scratch, class Slot>
void StartFetching(FetchAhead<Context, Scratch, Slot>& f, const Context& context,
                   FetchInto<Context, Scratch, Slot> fetch, std::size_t items, int threads,
                   DosFs& scanFs, int diskReaders = 0, bool growing = false) {
  f.context = &context;
  f.fetch = fetch;
  if (threads <= 1) diskReaders = 0;
  const std::size_t rooms = threads > 1 ? static_cast<std::size_t>(threads + diskReaders) : 1;
  f.rooms = std::make_unique<FetchRoom<Scratch>[]>(rooms);
  // A file layer of its own for each room a worker may take: none when no worker starts (one
  // thread, or a single item), and never for the last room, which only the scan's thread takes.
  if (threads > 1 && (growing || items > 1))
    for (std::size_t r = 0; r + 1 < rooms; ++r) {
      DosStartLayerLike(f.rooms[r].own, scanFs);
      f.rooms[r].fs = &f.rooms[r].own;
    }
  const std::size_t window = ReadAheadWindow(threads + diskReaders, sizeof(Slot));
  f.slots.resize(window);
  if (growing)
    StartGrowingReadAhead(f.readAhead, threads, window, fetch_ahead::Fetch<Context, Scratch, Slot>,
                          &f, fetch_ahead::End<Context, Scratch, Slot>, diskReaders);
  else
    StartReadAhead(f.readAhead, items, threads, window, fetch_ahead::Fetch<Context, Scratch, Slot>,
                   &f, fetch_ahead::End<Context, Scratch, Slot>, diskReaders);
  // The scan's thread fetches as the worker number after the workers that may start; no worker
  // touches that room.
  f.rooms[static_cast<std::size_t>(f.readAhead.mostWorkers)].fs = &scanFs;
}

/// Starts fetching the items of context's listing as StartFetching does, while the listing is
/// still being read: its items go to f.readAhead with PublishItems as they come, and EndItems
/// ends them before the first is taken.
template <class Context, class Scratch, class Slot>
void StartFetchingGrowing(FetchAhead<Context, Scratch, Slot>& f, const Context& context,
                          FetchInto<Context, Scratch, Slot> fetch, int threads, DosFs& scanFs,
                          int diskReaders = 0) {
  StartFetching(f, context, fetch, 0, threads, scanFs, diskReaders, true);
}

/// Waits for the next item of the listing and gives its slot; rethrows what its fetch threw.
template <class Context, class Scratch, class Slot>
const Slot& TakeFetched(FetchAhead<Context, Scratch, Slot>& f) {
  return f.slots[TakeItem(f.readAhead)];
}

/// Done with the item taken last: its slot may take a later one.
template <class Context, class Scratch, class Slot>
void ReleaseFetched(FetchAhead<Context, Scratch, Slot>& f) {
  ReleaseItem(f.readAhead);
}

}  // namespace qln
