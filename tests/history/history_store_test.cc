// The run history over a sequence of runs with a fixed clock, against figures worked by hand;
// two writers at once; databases it must not write (read-only, damaged, a link, a later layout)
// left byte for byte as they were; pruning.
#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace qln {
namespace {

using test_support::TempDir;

constexpr const char* kConfig = "/etc/qln/qln.cfg";

/// 06:00 (or hour) local time, an hour ahead of UTC, on day d of December 2026.
HistoryTime At(int d, int hour = 6) {
  // 2026-12-01T00:00:00Z is 1796083200.
  const std::int64_t seconds = 1796083200 + (d - 1) * 86400 + (hour - 1) * 3600;
  char local[64];
  std::snprintf(local, sizeof local, "2026-12-%02dT%02d:00:00+01:00", d, hour);
  return {seconds, local};
}

HistoryDestination Dest(const std::string& address, std::vector<HistoryItem> items) {
  HistoryDestination d;
  d.address = address;
  for (const HistoryItem& i : items) {
    d.bytes += i.size;
    ++d.files;
    if (i.kind == 'p') d.packetBytes += i.size;
  }
  d.items = std::move(items);
  d.flavours = "h";
  return d;
}

/// The runs of the sequence: day d of ten, at 06:00, and a second run on day 10 at 18:00.
///   2:280/10  collects every day but one file: old.zip stays, each day's packet goes next day.
///   2:280/20  never calls: a.zip, the same every day (stored once).
///   2:280/30  grows: its bundle 1,000 bytes more each day (the same item; never collected),
///             500 more by the evening of day 10.
///   2:280/40  waits days 1 to 3, collects it all on day 4, waits again from day 8.
HistoryRun Day(int d, int hour = 6) {
  HistoryRun run;
  run.time = At(d, hour);
  run.configuration = kConfig;
  run.destinations.push_back(Dest(
      "2:280/10.0", {{'f', "/out/old.zip", 1000}, {'p', "d" + std::to_string(d) + ".pkt", 100}}));
  run.destinations.push_back(Dest("2:280/20.0", {{'f', "/out/a.zip", 500}}));
  run.destinations.push_back(
      Dest("2:280/30.0", {{'f', "/out/0000001e.mo0", 1000 * d + (hour == 18 ? 500 : 0)}}));
  if (d <= 3 || d >= 8) run.destinations.push_back(Dest("2:280/40.0", {{'f', "/out/x.zip", 50}}));
  return run;
}

const HistoryFacts* Find(const std::vector<HistoryFacts>& facts, const std::string& address) {
  for (const HistoryFacts& f : facts)
    if (f.address == address) return &f;
  return nullptr;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

struct HistoryStore : ::testing::Test {
  TempDir dir{"history"};
  std::string db = (dir.path / "qln.db").string();

  void RecordDays(int last) {
    for (int d = 1; d <= last; ++d) ASSERT_FALSE(RecordHistoryRun(db, Day(d), 400).failed()) << d;
  }
};

TEST_F(HistoryStore, SequenceOfRunsGivesHandWorkedFacts) {
  RecordDays(10);
  ASSERT_FALSE(RecordHistoryRun(db, Day(10, 18), 400).failed());
  std::vector<HistoryFacts> facts;
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, nullptr, At(10, 19), facts).failed());
  ASSERT_EQ(facts.size(), 4u);

  const HistoryFacts* daily = Find(facts, "2:280/10.0");
  ASSERT_NE(daily, nullptr);
  EXPECT_EQ(daily->firstSeen.local, "2026-12-01T06:00:00+01:00");
  // The evening run found the same items as the morning's: no collection then.
  EXPECT_EQ(daily->lastCollected.local, "2026-12-10T06:00:00+01:00");
  EXPECT_FALSE(daily->collectedByCall);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(daily->trend[static_cast<std::size_t>(i)], -1) << i;
  for (int i = 20; i < 30; ++i) EXPECT_EQ(daily->trend[static_cast<std::size_t>(i)], 1100) << i;

  const HistoryFacts* silent = Find(facts, "2:280/20.0");
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->firstSeen.local, "2026-12-01T06:00:00+01:00");
  EXPECT_EQ(silent->lastCollected.seconds, 0);
  EXPECT_EQ(silent->trend[29], 500);
  EXPECT_EQ(silent->bytes7DaysAgo, 500);  // day 3's run
  EXPECT_EQ(silent->bytes30DaysAgo, -1);  // no run so old

  const HistoryFacts* growing = Find(facts, "2:280/30.0");
  ASSERT_NE(growing, nullptr);
  EXPECT_EQ(growing->lastCollected.seconds, 0);
  for (int d = 1; d <= 9; ++d)
    EXPECT_EQ(growing->trend[static_cast<std::size_t>(19 + d)], 1000 * d);
  EXPECT_EQ(growing->trend[29], 10500);  // the day's last run
  EXPECT_EQ(growing->bytes, 10500);
  EXPECT_EQ(growing->bytes7DaysAgo, 3000);

  const HistoryFacts* back = Find(facts, "2:280/40.0");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->firstSeen.local, "2026-12-08T06:00:00+01:00");
  EXPECT_EQ(back->lastCollected.local, "2026-12-04T06:00:00+01:00");
  // Day d is index 19 + d: 50 bytes on day 3, nothing from day 4 to 7, 50 again on day 8.
  EXPECT_EQ(back->trend[22], 50);
  for (int i = 23; i <= 26; ++i) EXPECT_EQ(back->trend[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(back->trend[27], 50);

  // Stored only when changed: 2:280/20 once, 2:280/10 at every one of the ten days.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM states WHERE address = '2:280/20.0'"), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM states WHERE address = '2:280/10.0'"), 10);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs"), 11);
  EXPECT_EQ(Count(db, "PRAGMA user_version"), kHistorySchema);
  // A rollback journal, gone after each run: nothing lies beside the database.
  EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  // The file's header says rollback journal (1), not write-ahead log (2), for reads and writes.
  const std::string header = Bytes(db).substr(0, 20);
  EXPECT_EQ(header[18], 1);
  EXPECT_EQ(header[19], 1);
}

TEST_F(HistoryStore, TheFactsOfARunNotRecordedYetAreThoseOfItsRecord) {
  RecordDays(5);
  const HistoryRun six = Day(6);
  std::vector<HistoryFacts> before, after;
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, &six, six.time, before).failed());
  ASSERT_FALSE(RecordHistoryRun(db, six, 400).failed());
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, nullptr, six.time, after).failed());
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].address, after[i].address);
    EXPECT_EQ(before[i].firstSeen.local, after[i].firstSeen.local);
    EXPECT_EQ(before[i].lastCollected.local, after[i].lastCollected.local);
    EXPECT_EQ(before[i].trend, after[i].trend) << before[i].address;
  }
  // Without a database the run alone gives its facts.
  std::vector<HistoryFacts> alone;
  ASSERT_FALSE(
      ReadHistoryFacts((dir.path / "none.db").string(), kConfig, &six, six.time, alone).failed());
  ASSERT_EQ(alone.size(), 3u);  // 2:280/40 waits for nothing on day 6
  EXPECT_EQ(alone[0].firstSeen.local, "2026-12-06T06:00:00+01:00");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "none.db"));
}

TEST_F(HistoryStore, TheMailersLastCallCountsWhenItIsLater) {
  HistoryRun run = Day(1);
  ASSERT_FALSE(RecordHistoryRun(db, run, 400).failed());
  run = Day(2);
  run.destinations[1].lastCall = At(2, 3);
  ASSERT_FALSE(RecordHistoryRun(db, run, 400).failed());
  std::vector<HistoryFacts> facts;
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, nullptr, At(2), facts).failed());
  const HistoryFacts* silent = Find(facts, "2:280/20.0");
  ASSERT_NE(silent, nullptr);
  EXPECT_TRUE(silent->collectedByCall);
  EXPECT_EQ(silent->lastCollected.local, "2026-12-02T03:00:00+01:00");
}

TEST_F(HistoryStore, PruningKeepsTheLatestStateOfWhatStillWaits) {
  RecordDays(10);
  ASSERT_FALSE(RecordHistoryRun(db, Day(10, 18), 3).failed());
  // Kept: the runs from day 7 at 18:00 on (day 8, 9, 10 and 10 in the evening).
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs"), 4);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM states WHERE address = '2:280/20.0'"), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM items WHERE state NOT IN (SELECT id FROM states)"), 0);
  std::vector<HistoryFacts> facts;
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, nullptr, At(10, 19), facts).failed());
  const HistoryFacts* silent = Find(facts, "2:280/20.0");
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->firstSeen.local, "2026-12-01T06:00:00+01:00");
  EXPECT_EQ(silent->trend[26], -1);  // day 7: pruned
  EXPECT_EQ(silent->trend[27], 500);
  // Another configuration's runs are its own to prune.
  HistoryRun other = Day(1);
  other.configuration = "/etc/qln/other.cfg";
  ASSERT_FALSE(RecordHistoryRun(db, other, 400).failed());
  ASSERT_FALSE(RecordHistoryRun(db, Day(10, 20), 3).failed());
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs WHERE config = '/etc/qln/other.cfg'"), 1);
}

TEST_F(HistoryStore, TwoWritersAtOnceBothRecordEveryRun) {
  auto writer = [&](const std::string& config, int& failures) {
    for (int d = 1; d <= 15; ++d) {
      HistoryRun run = Day(d);
      run.configuration = config;
      if (RecordHistoryRun(db, run, 400).failed()) ++failures;
    }
  };
  int failedA = 0, failedB = 0;
  std::thread a(writer, "/a.cfg", std::ref(failedA));
  std::thread b(writer, "/b.cfg", std::ref(failedB));
  a.join();
  b.join();
  EXPECT_EQ(failedA + failedB, 0);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs WHERE config = '/a.cfg'"), 15);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs WHERE config = '/b.cfg'"), 15);
}

TEST_F(HistoryStore, AWriterHeldUpForTheWholeWaitSaysSo) {
  RecordDays(1);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const HistoryError e = RecordHistoryRun(db, Day(2), 400);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(e.fault, HistoryFault::kBusy);
  EXPECT_NE(e.text.find("5 s"), std::string::npos) << e.text;
  EXPECT_EQ(Count(db, "SELECT count(*) FROM runs"), 1);
}

/// Databases the history must leave as they are, each with what it says of them.
TEST_F(HistoryStore, WhatItMayNotWriteIsLeftByteForByte) {
  RecordDays(2);
  const std::string good = Bytes(db);
  // A file that is no database; a database whose first page is damaged; a later layout.
  const std::string notADatabase = (dir.path / "text.db").string();
  std::ofstream(notADatabase) << std::string(4096, 'x');
  const std::string damaged = (dir.path / "damaged.db").string();
  {
    std::string bytes = good;
    for (std::size_t i = 100; i < 600 && i < bytes.size(); ++i) bytes[i] = '\xff';
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  const std::string later = (dir.path / "later.db").string();
  std::filesystem::copy_file(db, later);
  {
    sqlite3* h = nullptr;
    sqlite3_open(later.c_str(), &h);
    sqlite3_exec(h, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  const std::string link = (dir.path / "link.db").string();
  std::filesystem::create_symlink(db, link);
  const struct {
    std::string path;
    HistoryFault fault;
  } cases[] = {{notADatabase, HistoryFault::kCorrupt},
               {damaged, HistoryFault::kCorrupt},
               {later, HistoryFault::kNewer},
               {link, HistoryFault::kNotAFile}};
  for (const auto& c : cases) {
    const std::string before = Bytes(c.path);
    const HistoryError e = RecordHistoryRun(c.path, Day(3), 400);
    EXPECT_EQ(e.fault, c.fault) << c.path << ": " << e.text;
    EXPECT_EQ(Bytes(c.path), before) << c.path;
    std::vector<HistoryFacts> facts;
    EXPECT_TRUE(ReadHistoryFacts(c.path, kConfig, nullptr, At(3), facts).failed()) << c.path;
  }
  EXPECT_EQ(Bytes(db), good);
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // Set aside, a damaged one makes way for a new history; the old file stays whole.
  std::string aside;
  ASSERT_FALSE(ResetHistory(notADatabase, "20261203", aside).failed());
  EXPECT_EQ(aside, notADatabase + ".old-20261203");
  EXPECT_EQ(Bytes(aside), std::string(4096, 'x'));
  EXPECT_FALSE(RecordHistoryRun(notADatabase, Day(3), 400).failed());
  // A second reset under a name already taken replaces nothing.
  std::string again;
  EXPECT_TRUE(ResetHistory(notADatabase, "20261203", again).failed());
  EXPECT_TRUE(std::filesystem::exists(notADatabase));
  EXPECT_EQ(Bytes(aside), std::string(4096, 'x'));
}

TEST_F(HistoryStore, AReadOnlyDatabaseIsSaidAndLeftAlone) {
  RecordDays(2);
  ASSERT_EQ(chmod(db.c_str(), 0444), 0);
  chmod(dir.path.c_str(), 0755);
  const std::string before = Bytes(db);
  // Run as a user who may read it but not write it (root may write any file: the child gives
  // that up first).
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
    const HistoryError e = RecordHistoryRun(db, Day(3), 400);
    _exit(e.fault == HistoryFault::kReadOnly ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Bytes(db), before);
}

TEST_F(HistoryStore, ALayoutOfAnEarlierVersionIsCarriedForwardWithWhatItHolds) {
  RecordDays(1);
  // The database as layout 1 had it: without the destinations' names and the table of each
  // destination's latest state.
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  constexpr const char* kAsLayout1 = R"sql(
DROP TABLE latest; DROP INDEX states_by_run; DROP INDEX states_by_time;
ALTER TABLE states DROP COLUMN name; PRAGMA user_version=1
)sql";
  ASSERT_EQ(sqlite3_exec(h, kAsLayout1, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(h);
  HistoryRun two = Day(2);
  two.destinations[1].name = "Silent Node";
  ASSERT_FALSE(RecordHistoryRun(db, two, 400).failed());
  EXPECT_EQ(Count(db, "PRAGMA user_version"), kHistorySchema);
  std::vector<HistoryFacts> facts;
  ASSERT_FALSE(ReadHistoryFacts(db, kConfig, nullptr, At(2), facts).failed());
  const HistoryFacts* silent = Find(facts, "2:280/20.0");
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->firstSeen.local, "2026-12-01T06:00:00+01:00");  // kept from layout 1
  EXPECT_EQ(silent->name, "Silent Node");
}

TEST(HistoryDay, CountsCivilDaysAcrossYearsAndLeapDays) {
  EXPECT_EQ(HistoryDayOf("1970-01-01T00:00:00+00:00"), 0);
  EXPECT_EQ(HistoryDayOf("2027-01-01"), HistoryDayOf("2026-12-31") + 1);
  EXPECT_EQ(HistoryDayOf("2028-03-01"), HistoryDayOf("2028-02-28") + 2);
  EXPECT_EQ(HistoryDayOf("2026-12-01"), 1796083200 / 86400);
  EXPECT_EQ(HistoryDayOf("not a date"), 0);
}

}  // namespace
}  // namespace qln
