// The run history's database: a SQLite file opened without following a link, created by the
// owner rule of the files a run makes, kept in a rollback journal (nothing beside it between
// runs), waited for 5 s when another process writes it, and its layout versioned by
// PRAGMA user_version and carried forward.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qln {

/// The layout version this program writes; an older database is carried forward to it.
constexpr int kHistorySchema = 3;
/// How long a run waits for another process that writes the database.
constexpr int kHistoryBusyMilliseconds = 5000;

/// Why the history could not be had.
enum class HistoryFault : std::uint8_t {
  kNone,
  kMissing,     ///< no database at the name (reading only)
  kNotAFile,    ///< a link, a directory, a device at the name: never opened
  kCannotOpen,  ///< the host refused it (a missing directory, no permission)
  kBusy,        ///< another process held it for the whole wait
  kCorrupt,     ///< not a database, or a damaged one: left as it is
  kReadOnly,    ///< it may be read but not written
  kNewer,       ///< made by a later layout version than this program knows
  kFailed,      ///< any other failure of the database
};

/// A failure of the history, with the text standard error gets after the file's name.
struct HistoryError {
  HistoryFault fault = HistoryFault::kNone;
  std::string text;

  bool failed() const { return fault != HistoryFault::kNone; }
};

/// An open history database; closed by its end.
struct HistoryDb {
  sqlite3* handle = nullptr;
  std::string path;

  HistoryDb() = default;
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;
  ~HistoryDb();
};

/// One prepared statement; finalised by its end.
struct HistoryStatement {
  sqlite3_stmt* handle = nullptr;

  HistoryStatement() = default;
  HistoryStatement(const HistoryStatement&) = delete;
  HistoryStatement& operator=(const HistoryStatement&) = delete;
  ~HistoryStatement();
};

/// Opens the database at hostPath to be written, creating an empty one when nothing is there.
HistoryError OpenHistoryForWriting(const std::string& hostPath, HistoryDb& out);
/// Opens the database at hostPath to be read only; kMissing when nothing is there.
HistoryError OpenHistoryForReading(const std::string& hostPath, HistoryDb& out);
/// Starts the one write transaction of a run (waiting for another writer as the busy wait says)
/// and carries the layout forward to kHistorySchema within it.
HistoryError BeginHistoryWrite(HistoryDb& db);
/// Ends the write transaction: its changes kept whole, or none of them.
HistoryError CommitHistoryWrite(HistoryDb& db);
void RollBackHistoryWrite(HistoryDb& db);
/// The layout version of an open database (0: a new, empty one); -1 when it cannot be read or
/// is later than kHistorySchema (a database this program does not know), said in error.
int HistorySchemaOf(HistoryDb& db, HistoryError& error);

/// Prepares sql; a failure is said in error.
bool PrepareHistory(HistoryDb& db, std::string_view sql, HistoryStatement& out,
                    HistoryError& error);
/// The failure of a SQLite result code, in the history's own terms.
HistoryError HistoryFailure(HistoryDb& db, int rc);

/// Sets a database aside under its name and ".old-" + stamp, so that the next run begins a new
/// history (qln --history --reset); the old file is never removed or replaced. aside gets the
/// new name. A name without a file is not a failure (nothing to set aside).
HistoryError ResetHistory(const std::string& hostPath, std::string_view stamp, std::string& aside);

}  // namespace qln
