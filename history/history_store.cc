// The run history's states: the latest state of each destination read, this run's found
// against it (what changed, since when something waits, whether an item left), written in the
// run's transaction, and the facts of each destination read back over the last 30 days.
#include "history/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>

#include "util/dates.h"

namespace qln {

namespace {

constexpr std::int64_t kDaySeconds = 86400;
/// The run id that stands for the run not recorded yet.
constexpr std::int64_t kThisRun = std::numeric_limits<std::int64_t>::max();

/// One state of a destination: what waited for it at a run, stored when it changed.
struct State {
  std::int64_t id = 0;
  std::int64_t run = 0;
  std::int64_t time = 0;
  bool waiting = false;
  HistoryDestination d;
  HistoryTime since;
  HistoryTime collected;
};

using Latest = std::map<std::string, State>;

void BindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t == nullptr ? std::string()
                      : std::string(reinterpret_cast<const char*>(t),
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

/// Steps a statement without results to its end.
bool StepDone(HistoryDb& db, HistoryStatement& s, HistoryError& error) {
  const int rc = sqlite3_step(s.handle);
  if (rc == SQLITE_DONE) return true;
  error = HistoryFailure(db, rc);
  return false;
}

// The statements of the history, in the layout of history/history_db.cc.
constexpr const char* kInsertRun = R"sql(
INSERT INTO runs (config, time, local, day, status, scanned, bytes, files, destinations)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
)sql";
constexpr const char* kInsertState = R"sql(
INSERT INTO states (run, config, address, time, waiting, messages, files, bytes,
packet_bytes, oldest, flavours, busy, notification, last_call, last_call_local, since,
since_local, collected, collected_local, name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,
?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)
)sql";
constexpr const char* kInsertItem = R"sql(
INSERT INTO items (state, kind, name, size) VALUES (?1, ?2, ?3, ?4)
)sql";
constexpr const char* kRunDays = R"sql(
SELECT id, day FROM runs WHERE config = ?1 AND scanned = 1 AND (day >= ?2 OR id = (SELECT
max(id) FROM runs WHERE config = ?1 AND scanned = 1 AND day < ?2)) ORDER BY id
)sql";
constexpr const char* kWindowStates = R"sql(
config = ?1 AND run >= ?2
)sql";
// The state each destination had before the window: its newest state before the window's first
// run, found from its newest state downwards.
constexpr const char* kStatesBeforeWindow = R"sql(
id IN (SELECT (SELECT s.id FROM states s WHERE s.config = ?1 AND s.address = l.address AND
s.run < ?2 ORDER BY s.id DESC LIMIT 1) FROM latest l WHERE l.config = ?1)
)sql";
constexpr const char* kLatestStates = R"sql(
id IN (SELECT state FROM latest WHERE config = ?1)
)sql";
constexpr const char* kSetLatest = R"sql(
INSERT OR REPLACE INTO latest (config, address, state) VALUES (?1, ?2, ?3)
)sql";
constexpr const char* kPruneItems = R"sql(
DELETE FROM items WHERE state IN (SELECT id FROM states WHERE config = ?1 AND time < ?2
AND (waiting = 0 OR id NOT IN (SELECT state FROM latest WHERE config = ?1)))
)sql";
constexpr const char* kPruneLatest = R"sql(
DELETE FROM latest WHERE config = ?1 AND state IN (SELECT id FROM states WHERE config = ?1
AND time < ?2 AND waiting = 0)
)sql";
constexpr const char* kPruneStates = R"sql(
DELETE FROM states WHERE config = ?1 AND time < ?2 AND (waiting = 0 OR id NOT IN (SELECT
state FROM latest WHERE config = ?1))
)sql";
constexpr const char* kPruneRuns = R"sql(
DELETE FROM runs WHERE config = ?1 AND time < ?2
)sql";

constexpr const char* kStateColumns =
    "id, run, address, time, waiting, messages, files, bytes, packet_bytes, oldest, flavours, "
    "busy, notification, last_call, last_call_local, since, since_local, collected, "
    "collected_local, name";

State ReadState(sqlite3_stmt* s) {
  State st;
  st.id = sqlite3_column_int64(s, 0);
  st.run = sqlite3_column_int64(s, 1);
  st.d.address = ColumnText(s, 2);
  st.time = sqlite3_column_int64(s, 3);
  st.waiting = sqlite3_column_int(s, 4) != 0;
  st.d.messages = sqlite3_column_int(s, 5);
  st.d.files = sqlite3_column_int(s, 6);
  st.d.bytes = sqlite3_column_int64(s, 7);
  st.d.packetBytes = sqlite3_column_int64(s, 8);
  st.d.oldest = ColumnText(s, 9);
  st.d.flavours = ColumnText(s, 10);
  st.d.busy = sqlite3_column_int(s, 11) != 0;
  st.d.notification = ColumnText(s, 12);
  st.d.lastCall = {sqlite3_column_int64(s, 13), ColumnText(s, 14)};
  st.since = {sqlite3_column_int64(s, 15), ColumnText(s, 16)};
  st.collected = {sqlite3_column_int64(s, 17), ColumnText(s, 18)};
  st.d.name = ColumnText(s, 19);
  return st;
}

/// The states of configuration that where picks (its parameter ?1 the configuration, ?2 the
/// number second, where it names one), in the order of their ids, with their items when withItems.
bool ReadStates(HistoryDb& db, const std::string& where, const std::string& configuration,
                std::int64_t second, bool withItems, std::vector<State>& out, HistoryError& error) {
  HistoryStatement s;
  const std::string sql =
      std::string("SELECT ") + kStateColumns + " FROM states WHERE " + where + " ORDER BY id";
  if (!PrepareHistory(db, sql, s, error)) return false;
  BindText(s.handle, 1, configuration);
  if (sqlite3_bind_parameter_count(s.handle) >= 2) sqlite3_bind_int64(s.handle, 2, second);
  int rc;
  while ((rc = sqlite3_step(s.handle)) == SQLITE_ROW) out.push_back(ReadState(s.handle));
  if (rc != SQLITE_DONE) {
    error = HistoryFailure(db, rc);
    return false;
  }
  if (!withItems) return true;
  HistoryStatement items;
  if (!PrepareHistory(db, "SELECT kind, name, size FROM items WHERE state = ?1", items, error))
    return false;
  for (State& st : out) {
    sqlite3_reset(items.handle);
    sqlite3_bind_int64(items.handle, 1, st.id);
    while ((rc = sqlite3_step(items.handle)) == SQLITE_ROW) {
      const std::string kind = ColumnText(items.handle, 0);
      st.d.items.push_back({kind.empty() ? 'f' : kind[0], ColumnText(items.handle, 1),
                            sqlite3_column_int64(items.handle, 2)});
    }
    if (rc != SQLITE_DONE) {
      error = HistoryFailure(db, rc);
      return false;
    }
  }
  return true;
}

/// The latest state of every destination of configuration, with its items.
bool ReadLatest(HistoryDb& db, const std::string& configuration, Latest& out, HistoryError& error) {
  std::vector<State> states;
  if (!ReadStates(db, kLatestStates, configuration, 0, true, states, error)) return false;
  for (State& st : states) out[st.d.address] = std::move(st);
  return true;
}

bool ItemLess(const HistoryItem& a, const HistoryItem& b) {
  return std::tie(a.kind, a.name, a.size) < std::tie(b.kind, b.name, b.size);
}

bool SameItems(const std::vector<HistoryItem>& a, const std::vector<HistoryItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.kind == y.kind && x.name == y.name && x.size == y.size;
  });
}

/// Whether an item that waited before waits no longer: none of its kind and name is there now,
/// or only a smaller one. One that grew is the same item (a tosser appends to its packets and
/// bundles until the mailer sends them).
bool AnItemLeft(const std::vector<HistoryItem>& before, const std::vector<HistoryItem>& now) {
  for (const HistoryItem& b : before) {
    const bool stays = std::any_of(now.begin(), now.end(), [&](const HistoryItem& n) {
      return n.kind == b.kind && n.name == b.name && n.size >= b.size;
    });
    if (!stays) return true;
  }
  return false;
}

bool SameState(const State& a, const State& b) {
  const HistoryDestination& x = a.d;
  const HistoryDestination& y = b.d;
  return a.waiting == b.waiting && x.messages == y.messages && x.files == y.files &&
         x.bytes == y.bytes && x.packetBytes == y.packetBytes && x.oldest == y.oldest &&
         x.flavours == y.flavours && x.busy == y.busy && x.notification == y.notification &&
         x.name == y.name && x.lastCall.seconds == y.lastCall.seconds &&
         a.since.seconds == b.since.seconds && a.collected.seconds == b.collected.seconds &&
         SameItems(x.items, y.items);
}

/// The states run gives, found against the latest ones: those that changed (a destination new or
/// different, or one that waits no longer), in the order of their addresses.
std::vector<State> ChangedStates(const Latest& latest, const HistoryRun& run) {
  std::vector<State> changed;
  if (!run.scanned) return changed;
  std::map<std::string, const HistoryDestination*> now;
  for (const HistoryDestination& d : run.destinations) now[d.address] = &d;
  for (const auto& [address, d] : now) {
    State st;
    st.time = run.time.seconds;
    st.waiting = true;
    st.d = *d;
    std::sort(st.d.items.begin(), st.d.items.end(), ItemLess);
    const auto found = latest.find(address);
    const State* before = found == latest.end() ? nullptr : &found->second;
    const bool waited = before != nullptr && before->waiting;
    st.since = waited ? before->since : run.time;
    if (waited && AnItemLeft(before->d.items, st.d.items)) st.collected = run.time;
    else if (before != nullptr) st.collected = before->collected;
    if (before == nullptr || !SameState(*before, st)) changed.push_back(std::move(st));
  }
  for (const auto& [address, before] : latest) {
    if (!before.waiting || now.count(address) != 0) continue;
    // Nothing waits any more: all of it was collected (or removed) since the run before.
    State st;
    st.time = run.time.seconds;
    st.d.address = address;
    st.d.lastCall = before.d.lastCall;
    st.d.name = before.d.name;
    st.collected = run.time;
    changed.push_back(std::move(st));
  }
  std::sort(changed.begin(), changed.end(),
            [](const State& a, const State& b) { return a.d.address < b.d.address; });
  return changed;
}

bool InsertRun(HistoryDb& db, const HistoryRun& run, std::int64_t& id, HistoryError& error) {
  HistoryStatement s;
  if (!PrepareHistory(db, kInsertRun, s, error)) return false;
  BindText(s.handle, 1, run.configuration);
  sqlite3_bind_int64(s.handle, 2, run.time.seconds);
  BindText(s.handle, 3, run.time.local);
  sqlite3_bind_int64(s.handle, 4, HistoryDayOf(run.time.local));
  sqlite3_bind_int(s.handle, 5, run.status);
  sqlite3_bind_int(s.handle, 6, run.scanned ? 1 : 0);
  sqlite3_bind_int64(s.handle, 7, run.totalBytes);
  sqlite3_bind_int(s.handle, 8, run.totalFiles);
  sqlite3_bind_int64(s.handle, 9, static_cast<std::int64_t>(run.destinations.size()));
  if (!StepDone(db, s, error)) return false;
  id = sqlite3_last_insert_rowid(db.handle);
  return true;
}

bool InsertStates(HistoryDb& db, const std::string& configuration, std::int64_t run,
                  const std::vector<State>& states, HistoryError& error) {
  HistoryStatement s, item, latest;
  if (!PrepareHistory(db, kInsertState, s, error) ||
      !PrepareHistory(db, kInsertItem, item, error) ||
      !PrepareHistory(db, kSetLatest, latest, error))
    return false;
  for (const State& st : states) {
    const HistoryDestination& d = st.d;
    sqlite3_reset(s.handle);
    sqlite3_bind_int64(s.handle, 1, run);
    BindText(s.handle, 2, configuration);
    BindText(s.handle, 3, d.address);
    sqlite3_bind_int64(s.handle, 4, st.time);
    sqlite3_bind_int(s.handle, 5, st.waiting ? 1 : 0);
    sqlite3_bind_int(s.handle, 6, d.messages);
    sqlite3_bind_int(s.handle, 7, d.files);
    sqlite3_bind_int64(s.handle, 8, d.bytes);
    sqlite3_bind_int64(s.handle, 9, d.packetBytes);
    BindText(s.handle, 10, d.oldest);
    BindText(s.handle, 11, d.flavours);
    sqlite3_bind_int(s.handle, 12, d.busy ? 1 : 0);
    BindText(s.handle, 13, d.notification);
    sqlite3_bind_int64(s.handle, 14, d.lastCall.seconds);
    BindText(s.handle, 15, d.lastCall.local);
    sqlite3_bind_int64(s.handle, 16, st.since.seconds);
    BindText(s.handle, 17, st.since.local);
    sqlite3_bind_int64(s.handle, 18, st.collected.seconds);
    BindText(s.handle, 19, st.collected.local);
    BindText(s.handle, 20, d.name);
    if (!StepDone(db, s, error)) return false;
    const std::int64_t state = sqlite3_last_insert_rowid(db.handle);
    sqlite3_reset(latest.handle);
    BindText(latest.handle, 1, configuration);
    BindText(latest.handle, 2, d.address);
    sqlite3_bind_int64(latest.handle, 3, state);
    if (!StepDone(db, latest, error)) return false;
    for (const HistoryItem& i : d.items) {
      sqlite3_reset(item.handle);
      sqlite3_bind_int64(item.handle, 1, state);
      BindText(item.handle, 2, std::string(1, i.kind));
      BindText(item.handle, 3, i.name);
      sqlite3_bind_int64(item.handle, 4, i.size);
      if (!StepDone(db, item, error)) return false;
    }
  }
  return true;
}

/// Forgets the runs of configuration before cutoff and the states only they needed: a
/// destination's latest state stays whatever its age while something waits for it.
bool Prune(HistoryDb& db, const std::string& configuration, std::int64_t cutoff,
           HistoryError& error) {
  const char* const statements[] = {
      kPruneItems,
      kPruneLatest,
      kPruneStates,
      kPruneRuns,
  };
  for (const char* sql : statements) {
    HistoryStatement s;
    if (!PrepareHistory(db, sql, s, error)) return false;
    BindText(s.handle, 1, configuration);
    sqlite3_bind_int64(s.handle, 2, cutoff);
    if (!StepDone(db, s, error)) return false;
  }
  return true;
}

/// One run of a configuration as the facts count it.
struct RunDay {
  std::int64_t id = 0;
  std::int64_t day = 0;
};

/// The scanned runs of configuration on or after firstDay, and the last one before it.
bool ReadRunDays(HistoryDb& db, const std::string& configuration, std::int64_t firstDay,
                 std::vector<RunDay>& out, HistoryError& error) {
  HistoryStatement s;
  if (!PrepareHistory(db, kRunDays, s, error)) return false;
  BindText(s.handle, 1, configuration);
  sqlite3_bind_int64(s.handle, 2, firstDay);
  int rc;
  while ((rc = sqlite3_step(s.handle)) == SQLITE_ROW)
    out.push_back({sqlite3_column_int64(s.handle, 0), sqlite3_column_int64(s.handle, 1)});
  if (rc == SQLITE_DONE) return true;
  error = HistoryFailure(db, rc);
  return false;
}

/// The bytes waiting for a destination at run: its last state at or before it (states in id
/// order); 0 when it had none (nothing waited).
std::int64_t BytesAt(const std::vector<const State*>& states, std::int64_t run) {
  std::int64_t bytes = 0;
  for (const State* st : states) {
    if (st->run > run) break;
    bytes = st->waiting ? st->d.bytes : 0;
  }
  return bytes;
}

/// The last run on or before day; 0 when there is none.
std::int64_t LastRunBy(const std::vector<RunDay>& runs, std::int64_t day) {
  std::int64_t id = 0;
  for (const RunDay& r : runs)
    if (r.day <= day) id = r.id;
  return id;
}

HistoryFacts FactsOf(const std::vector<const State*>& states, const std::vector<RunDay>& runs,
                     std::int64_t today) {
  const State& last = *states.back();
  HistoryFacts f;
  f.address = last.d.address;
  f.name = last.d.name;
  f.waiting = last.waiting;
  f.bytes = last.waiting ? last.d.bytes : 0;
  if (last.waiting) f.firstSeen = last.since;
  f.lastCollected = last.collected;
  if (last.d.lastCall.seconds > f.lastCollected.seconds) {
    f.lastCollected = last.d.lastCall;
    f.collectedByCall = true;
  }
  for (int i = 0; i < kTrendDays; ++i) {
    const std::int64_t day = today - (kTrendDays - 1) + i;
    std::int64_t id = 0;
    for (const RunDay& r : runs)
      if (r.day == day) id = r.id;
    f.trend[static_cast<std::size_t>(i)] = id == 0 ? -1 : BytesAt(states, id);
  }
  const std::int64_t run7 = LastRunBy(runs, today - 7);
  const std::int64_t run30 = LastRunBy(runs, today - 30);
  f.bytes7DaysAgo = run7 == 0 ? -1 : BytesAt(states, run7);
  f.bytes30DaysAgo = run30 == 0 ? -1 : BytesAt(states, run30);
  return f;
}

/// The runs, the states and (for a run not recorded yet) the latest states that the facts are
/// counted from.
void ReadStored(HistoryDb& db, const std::string& configuration, std::int64_t firstDay,
                const HistoryRun* thisRun, std::vector<RunDay>& runs, std::vector<State>& states,
                Latest& latest, HistoryError& e) {
  // Layout 0 is a database with nothing in it yet.
  if (HistorySchemaOf(db, e) <= 0) return;
  if (!ReadRunDays(db, configuration, firstDay, runs, e)) return;
  // The states before the window are older than those in it: together in the order of their ids.
  const std::int64_t first = runs.empty() ? 0 : runs.front().id;
  if (!ReadStates(db, kStatesBeforeWindow, configuration, first, false, states, e) ||
      !ReadStates(db, kWindowStates, configuration, first, false, states, e))
    return;
  if (thisRun != nullptr && thisRun->scanned) ReadLatest(db, configuration, latest, e);
}

}  // namespace

std::int64_t HistoryDayOf(const std::string& local) {
  LocalTime t;
  if (!ParseIsoDate(local, t)) return 0;
  return SecondsSince1970(t) / kDaySeconds;
}

HistoryError RecordHistoryRun(const std::string& hostPath, const HistoryRun& run, int keepDays) {
  HistoryDb db;
  if (HistoryError e = OpenHistoryForWriting(hostPath, db); e.failed()) return e;
  if (HistoryError e = BeginHistoryWrite(db); e.failed()) return e;
  HistoryError e;
  Latest latest;
  std::int64_t id = 0;
  const bool done = ReadLatest(db, run.configuration, latest, e) && InsertRun(db, run, id, e) &&
                    InsertStates(db, run.configuration, id, ChangedStates(latest, run), e) &&
                    Prune(db, run.configuration,
                          run.time.seconds - static_cast<std::int64_t>(keepDays) * kDaySeconds, e);
  if (!done) {
    RollBackHistoryWrite(db);
    return e;
  }
  return CommitHistoryWrite(db);
}

HistoryError ReadHistoryFacts(const std::string& hostPath, const std::string& configuration,
                              const HistoryRun* thisRun, const HistoryTime& now,
                              std::vector<HistoryFacts>& out) {
  out.clear();
  const std::int64_t today = HistoryDayOf(now.local);
  // The days of the trend and the run 30 days before today (or the last one before that).
  const std::int64_t firstDay = today - 30;
  std::vector<State> states;
  std::vector<RunDay> runs;
  Latest latest;
  HistoryDb db;
  HistoryError e = OpenHistoryForReading(hostPath, db);
  if (e.fault == HistoryFault::kMissing) e = {};
  else if (!e.failed()) ReadStored(db, configuration, firstDay, thisRun, runs, states, latest, e);
  if (e.failed()) return e;
  if (thisRun != nullptr && thisRun->scanned) {
    for (State& st : ChangedStates(latest, *thisRun)) {
      st.run = kThisRun;
      states.push_back(std::move(st));
    }
    runs.push_back({kThisRun, HistoryDayOf(thisRun->time.local)});
  }
  std::map<std::string, std::vector<const State*>> byAddress;
  for (const State& st : states) byAddress[st.d.address].push_back(&st);
  for (const auto& [address, list] : byAddress) out.push_back(FactsOf(list, runs, today));
  return {};
}

}  // namespace qln
