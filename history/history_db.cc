// Opening, versioning and transactions of the history database, on SQLite's C interface.
#include "history/history_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "dosfs/dosownfile.h"

namespace qln {

namespace {

// The layout, one step per version: step n carries a database of version n to version n + 1.
// The runs of each configuration are one series; a destination's state is stored when it
// changed since its state before, with the time its waiting began (since), the time it last
// collected (collected) and the items that waited by identity.
const char* const kSteps[kHistorySchema] = {
    R"sql(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  config TEXT NOT NULL,
  time INTEGER NOT NULL,
  local TEXT NOT NULL,
  day INTEGER NOT NULL,
  status INTEGER NOT NULL,
  scanned INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  files INTEGER NOT NULL,
  destinations INTEGER NOT NULL
);
CREATE INDEX runs_by_config ON runs (config, time);
CREATE TABLE states (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  config TEXT NOT NULL,
  address TEXT NOT NULL,
  time INTEGER NOT NULL,
  waiting INTEGER NOT NULL,
  messages INTEGER NOT NULL,
  files INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  packet_bytes INTEGER NOT NULL,
  oldest TEXT NOT NULL,
  flavours TEXT NOT NULL,
  busy INTEGER NOT NULL,
  notification TEXT NOT NULL,
  last_call INTEGER NOT NULL,
  last_call_local TEXT NOT NULL,
  since INTEGER NOT NULL,
  since_local TEXT NOT NULL,
  collected INTEGER NOT NULL,
  collected_local TEXT NOT NULL
);
CREATE INDEX states_by_address ON states (config, address, id);
CREATE TABLE items (
  state INTEGER NOT NULL,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL
);
CREATE INDEX items_by_state ON items (state);
)sql",
    // 2: the destination's name (the name list's, else the nodelist's), for qln --history.
    R"sql(
ALTER TABLE states ADD COLUMN name TEXT NOT NULL DEFAULT '';
)sql",
    // 3: each destination's latest state found without a look at all its states, and the states
    // of a window of runs or of a time found by index: a run's cost no longer grows with the
    // history's length.
    R"sql(
CREATE TABLE latest (
  config TEXT NOT NULL,
  address TEXT NOT NULL,
  state INTEGER NOT NULL,
  PRIMARY KEY (config, address)
) WITHOUT ROWID;
INSERT INTO latest (config, address, state)
  SELECT config, address, max(id) FROM states GROUP BY config, address;
CREATE INDEX states_by_run ON states (config, run);
CREATE INDEX states_by_time ON states (config, time);
)sql",
};

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

/// The entry at the name as a failure of the history, or none for a regular file.
HistoryError EntryFailure(int err) {
  if (err == 0) return {};
  if (err == ELOOP) return {HistoryFault::kNotAFile, "a symbolic link; not followed"};
  if (err == EINVAL) return {HistoryFault::kNotAFile, "not a regular file; left alone"};
  if (err == ENOENT) return {HistoryFault::kMissing, "no history there"};
  return {HistoryFault::kCannotOpen, std::string("cannot be opened (") + std::strerror(err) + ")"};
}

HistoryError Open(const std::string& hostPath, int flags, HistoryDb& out) {
  out.path = hostPath;
  const int rc =
      sqlite3_open_v2(hostPath.c_str(), &out.handle, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) return HistoryFailure(out, rc);
  sqlite3_busy_timeout(out.handle, kHistoryBusyMilliseconds);
  sqlite3_extended_result_codes(out.handle, 1);
  return {};
}

}  // namespace

HistoryDb::~HistoryDb() {
  if (handle != nullptr) sqlite3_close_v2(handle);
}

HistoryStatement::~HistoryStatement() {
  if (handle != nullptr) sqlite3_finalize(handle);
}

HistoryError HistoryFailure(HistoryDb& db, int rc) {
  const int primary = rc & 0xff;
  const char* why = db.handle != nullptr ? sqlite3_errmsg(db.handle) : sqlite3_errstr(rc);
  if (IsBusy(rc))
    return {HistoryFault::kBusy, "busy: another process kept it for the whole wait of " +
                                     std::to_string(kHistoryBusyMilliseconds / 1000) + " s"};
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
    return {HistoryFault::kCorrupt,
            "not a history database, or a damaged one; left as it is (qln --history --reset "
            "sets it aside and starts a new one)"};
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM)
    return {HistoryFault::kReadOnly, std::string("cannot be written (") + why + ")"};
  if (primary == SQLITE_CANTOPEN)
    return {HistoryFault::kCannotOpen, std::string("cannot be opened (") + why + ")"};
  return {HistoryFault::kFailed, std::string("failed (") + why + ")"};
}

bool PrepareHistory(HistoryDb& db, std::string_view sql, HistoryStatement& out,
                    HistoryError& error) {
  const int rc =
      sqlite3_prepare_v2(db.handle, sql.data(), static_cast<int>(sql.size()), &out.handle, nullptr);
  if (rc == SQLITE_OK) return true;
  error = HistoryFailure(db, rc);
  return false;
}

namespace {

/// Runs statements without results; a failure is said in error.
bool ExecuteHistory(HistoryDb& db, const char* sql, HistoryError& error) {
  const int rc = sqlite3_exec(db.handle, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  error = HistoryFailure(db, rc);
  return false;
}

}  // namespace

HistoryError OpenHistoryForWriting(const std::string& hostPath, HistoryDb& out) {
  bool created = false;
  const int err = DosKeepOwnFile(hostPath, created);
  if (err == ENOENT || err == EACCES || err == EROFS)
    return {HistoryFault::kCannotOpen,
            std::string("cannot be created (") + std::strerror(err) + ")"};
  if (HistoryError e = EntryFailure(err); e.failed()) return e;
  if (HistoryError e = Open(hostPath, SQLITE_OPEN_READWRITE, out); e.failed()) return e;
  // A rollback journal, removed at the end of each transaction: nothing lies beside the file
  // between runs, and a sysop's sqlite3 session shares it as any other process does.
  HistoryError e;
  ExecuteHistory(out, "PRAGMA journal_mode=DELETE", e);
  return e;
}

HistoryError OpenHistoryForReading(const std::string& hostPath, HistoryDb& out) {
  if (HistoryError e = EntryFailure(DosOwnFileThere(hostPath)); e.failed()) return e;
  return Open(hostPath, SQLITE_OPEN_READONLY, out);
}

int HistorySchemaOf(HistoryDb& db, HistoryError& error) {
  HistoryStatement s;
  if (!PrepareHistory(db, "PRAGMA user_version", s, error)) return -1;
  const int rc = sqlite3_step(s.handle);
  if (rc != SQLITE_ROW) {
    error = HistoryFailure(db, rc);
    return -1;
  }
  const int version = sqlite3_column_int(s.handle, 0);
  if (version <= kHistorySchema) return version;
  error = {HistoryFault::kNewer, "made by a later version of qln (layout " +
                                     std::to_string(version) + "); left as it is"};
  return -1;
}

HistoryError BeginHistoryWrite(HistoryDb& db) {
  HistoryError e;
  // IMMEDIATE: the write lock is taken (or waited for) before anything is read, so that two
  // runs never both read the states and then one of them fails to write.
  if (!ExecuteHistory(db, "BEGIN IMMEDIATE", e)) return e;
  int version = HistorySchemaOf(db, e);
  if (version < 0) {
    RollBackHistoryWrite(db);
    return e;
  }
  for (; version < kHistorySchema; ++version) {
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(version + 1);
    if (!ExecuteHistory(db, kSteps[version], e) || !ExecuteHistory(db, setVersion.c_str(), e)) {
      RollBackHistoryWrite(db);
      return e;
    }
  }
  return {};
}

HistoryError CommitHistoryWrite(HistoryDb& db) {
  HistoryError e;
  if (!ExecuteHistory(db, "COMMIT", e)) RollBackHistoryWrite(db);
  return e;
}

void RollBackHistoryWrite(HistoryDb& db) {
  if (sqlite3_get_autocommit(db.handle) == 0)
    sqlite3_exec(db.handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

HistoryError ResetHistory(const std::string& hostPath, std::string_view stamp, std::string& aside) {
  const int there = DosOwnFileThere(hostPath);
  if (there == ENOENT) return {};
  if (HistoryError e = EntryFailure(there); e.failed()) return e;
  const std::string suffix = ".old-" + std::string(stamp);
  if (const int err = DosSetAside(hostPath, suffix); err != 0)
    return {HistoryFault::kCannotOpen,
            std::string("cannot be set aside (") + std::strerror(err) + ")"};
  aside = hostPath + suffix;
  return {};
}

}  // namespace qln
