// Runs beside other runs and other users: the run lock held only where notifications are written,
// the temporary files of a live run, the records of NotifyEvery shared by two configurations and
// kept only when they can be, and the owners of what a root run writes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

constexpr const char* kToday = "2026-12-22 12:00:00";

class SharedRuns : public FaultSystem {
 protected:
  /// A file attach of 10 bytes for 2:280/node in the netmail folder dir.
  void Attach(const std::string& dir, int node) {
    const std::string file = "f" + std::to_string(node) + ".zip";
    Write("c/files/" + file, std::string(10, 'f'));
    Message m;
    m.toNode = static_cast<std::uint16_t>(node);
    m.subject = "C:\\FILES\\" + file;
    m.attributes = kFileLocal;
    Write(dir + "/" + std::to_string(node) + ".msg", m.Bytes());
  }
  /// The name list: the nodes given, each marked for notifications.
  void Names(const std::vector<int>& nodes) {
    std::vector<std::string> lines;
    for (int n : nodes)
      lines.push_back("2:280/" + std::to_string(n) + ".0 Node " + std::to_string(n) + " /WRITEMSG");
    Write("c/sys/NAMES.QLN", CrLf(lines));
  }
  /// A configuration that notifies at once, with NotifyEvery every when it is above 0.
  static Config Notifying(int every, const std::string& netmail = "C:\\NET",
                          const std::string& base = "C:\\OUT\\HOLD") {
    Config c;
    c.netmailDir = netmail;
    c.reportBaseName = base;
    c.notifyFirstNumber = "2";
    if (every > 0) c.keywordLines = {"NotifyEvery " + std::to_string(every)};
    return c;
  }
  /// The messages ("*.msg") of a netmail folder, by name.
  std::vector<std::string> Messages(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Path(dir))) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Outcome At(const char* time, const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}) {
    Launch launch;
    launch.fakeTime = time;
    launch.args = args;
    launch.env = env;
    launch.timeoutSeconds = 20;
    return StartWithFiles(launch);
  }
};

// Two configurations that share the records (their netmail folders differ) run at once: both
// wait for the records' lock, and once it is free each reads what the other wrote before it
// writes, so both keep their records and the next runs notify nobody again.
TEST_F(SharedRuns, TwoConfigurationsSharingTheRecordsBothKeepTheirs) {
  fs::create_directories(Path("c/net2"));
  Names({7, 8});
  Attach("c/net", 7);
  Attach("c/net2", 8);
  Write("QLN.CFG", Notifying(1).Text());
  Write("TWO.CFG", Notifying(1, "C:\\NET2", "C:\\OUT\\TWO").Text());
  Write("c/vx/notified.lck", "");
  ASSERT_EQ(chmod(Path("c/vx/notified.lck").c_str(), 0660), 0);  // the mail system's own
  int held = open(Path("c/vx/notified.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // another run reads the records
  std::atomic<int> waiting{0};
  auto launchFor = [&](const std::string& cfg) {
    Launch launch;
    launch.args = {cfg};
    launch.env = {"QLN_LOCK_WAIT=20"};
    launch.standardOutput = cfg + ".out";
    launch.watch = [&waiting](pid_t pid) {
      if (!WaitsOnTime(pid)) return false;  // a run waiting for a lock sleeps between tries
      ++waiting;
      return true;
    };
    return launch;
  };
  Outcome one, two;
  std::thread a([&] { one = StartWithFiles(launchFor("QLN.CFG")); });
  std::thread b([&] { two = StartWithFiles(launchFor("TWO.CFG")); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waiting < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(held);
  a.join();
  b.join();
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
  EXPECT_EQ(Messages("c/net2"), (std::vector<std::string>{"2.msg", "8.msg"}));
  const std::string records = Read("c/vx/notified.qln");
  EXPECT_NE(records.find("2:280/7.0 "), std::string::npos) << records;
  EXPECT_NE(records.find("2:280/8.0 "), std::string::npos) << records;

  for (const char* cfg : {"QLN.CFG", "TWO.CFG"}) {
    Launch launch;
    launch.args = {cfg};
    EXPECT_EQ(StartWithFiles(launch).status, 0) << cfg;
  }
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
  EXPECT_EQ(Messages("c/net2"), (std::vector<std::string>{"2.msg", "8.msg"}));
}

// An old lock file readable by everyone, held by an outsider through a descriptor for reading
// (which its mode let anyone open), stops nothing and is not trusted: the run does not wait for
// it, writes its report, writes no notification, and says which file to remove; the same for the
// records' lock.
TEST_F(SharedRuns, AnOldLockReadableByAllNeitherBlocksNorCounts) {
  Names({7});
  Attach("c/net", 7);
  struct Case {
    const char* label;
    const char* lock;
    int every;
  } cases[] = {{"the run lock", "c/net/qln.lck", 0}, {"the records' lock", "c/vx/notified.lck", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("QLN.CFG", Notifying(c.every).Text());
    Write(c.lock, "");
    ASSERT_EQ(chmod(Path(c.lock).c_str(), 0644), 0);
    const int held = open(Path(c.lock).c_str(), O_RDONLY | O_CLOEXEC);  // the outsider's
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Outcome o = At(kToday, {}, {"QLN_LOCK_WAIT=2"});
    close(held);
    EXPECT_EQ(o.status, 3) << o.err;
    EXPECT_EQ(Messages("c/net"), std::vector<std::string>{"7.msg"});
    EXPECT_NE(o.err.find("not trusted (a file that grants others access, who may hold it)"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(": rm " + Path(c.lock) + "\n"), std::string::npos) << o.err;
    EXPECT_NE(Read("c/out/hold.asc").find(" Node 7 "), std::string::npos);  // the report goes on
    EXPECT_TRUE(fs::exists(Path(c.lock)));  // never removed by the run
    fs::remove(Path(c.lock));
  }
}

// Run as root, the four ways two runs each held "the" lock and both notified: a second mail
// user's run beside a netmail folder anyone may write (0777, and 1777), a data folder of mode 0777
// that two configurations share (the records' lock), and two runs started together that find an
// old lock file they do not trust. The first run holds its lock (here the test holds it for it):
// the second writes no notification and says how to fix the folder; the two runs together write
// none and leave the old file as it was.
TEST_F(SharedRuns, TwoRunsNeverBothHoldTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as two mail users";
  constexpr uid_t kFirst = 4242, kSecond = 4243;
  struct Case {
    const char* label;
    const char* lock;
    const char* dir;
    mode_t dirMode;
    int every;
  } cases[] = {
      {"netmail folder 0777", "c/net/qln.lck", "c/net", 0777, 0},
      {"netmail folder 1777", "c/net/qln.lck", "c/net", 01777, 0},
      {"data folder 0777", "c/vx/notified.lck", "c/vx", 0777, 1},
  };
  Names({7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attach("c/net", 7);
    Write("QLN.CFG", Notifying(c.every).Text());
    OpenToEveryone();
    ASSERT_EQ(chmod(Path(c.dir).c_str(), c.dirMode), 0);
    Write(c.lock, "; the first run's record\n");  // as the first user's run made it
    ASSERT_EQ(chown(Path(c.lock).c_str(), kFirst, kFirst), 0);
    ASSERT_EQ(chmod(Path(c.lock).c_str(), 0660), 0);
    const int held = open(Path(c.lock).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // the first run goes on
    struct stat before, after;
    ASSERT_EQ(stat(Path(c.lock).c_str(), &before), 0);
    Launch second;
    second.user = second.group = kSecond;
    second.env = {"QLN_LOCK_WAIT=1"};
    const Outcome o = StartWithFiles(second);
    close(held);
    ASSERT_FALSE(o.noPrivilegeDrop);
    EXPECT_EQ(o.status, 3) << o.err;
    EXPECT_EQ(Messages("c/net"), std::vector<std::string>{"7.msg"}) << "the second run notified";
    EXPECT_NE(o.err.find("another user's file, in a directory anyone may write"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("chmod o-w " + Path(c.dir)), std::string::npos) << o.err;
    ASSERT_EQ(stat(Path(c.lock).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the first run's lock file was replaced";
    if (c.every > 0) {  // its own run lock in the netmail folder anyone may write: used, and said
      const std::string said =
          " x C:\\NET\\qln.lck: the directory lets anyone in (chmod o-w " + Path("c/net") + ")\r\n";
      EXPECT_NE(Log().find(said), std::string::npos) << Log();
    }
    fs::remove(Path(c.lock));
    ASSERT_EQ(chmod(Path(c.dir).c_str(), 0777), 0);
  }

  // Two root runs at once beside an old lock file that is not to be trusted (a second name of
  // another file), in a folder of the mail group (2775).
  ASSERT_EQ(chmod(Path("c/net").c_str(), 02775), 0);
  fs::remove(Path("c/net/qln.lck"));  // the second run's own, in the folder of the last case
  Write("QLN.CFG", Notifying(0).Text());
  Write("c/old.lck", "old");
  ASSERT_EQ(link(Path("c/old.lck").c_str(), Path("c/net/qln.lck").c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat(Path("c/net/qln.lck").c_str(), &before), 0);
  auto launchFor = [](const std::string& out) {
    Launch launch;
    launch.standardOutput = out;
    return launch;
  };
  Outcome one, two;
  std::thread a([&] { one = StartWithFiles(launchFor("one.out")); });
  std::thread b([&] { two = StartWithFiles(launchFor("two.out")); });
  a.join();
  b.join();
  EXPECT_EQ(one.status, 3);
  EXPECT_EQ(two.status, 3);
  EXPECT_EQ(Messages("c/net"), std::vector<std::string>{"7.msg"});
  ASSERT_EQ(lstat(Path("c/net/qln.lck").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Read("c/old.lck"), "old");
}

// The JsonFile is written under the run lock, also by a run that notifies nobody (it takes the
// lock for that moment): while another run holds the lock this run's document waits, so the
// holder's document, written under it, never replaces the newer one. A lock held through the
// whole wait leaves the JsonFile as it was, said on standard error.
TEST_F(SharedRuns, TheJsonFileIsWrittenUnderTheRunLock) {
  Attach("c/net", 7);  // nobody is marked: this run never takes the lock to notify
  Config config = Notifying(0);
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.JSON"};
  Write("QLN.CFG", config.Text());
  Write("c/net/qln.lck", "");
  ASSERT_EQ(chmod(Path("c/net/qln.lck").c_str(), 0660), 0);
  int held = open(Path("c/net/qln.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // an older run writes its report
  bool waited = false, olderWrote = false;
  Launch newer;
  newer.env = {"QLN_LOCK_WAIT=20"};
  newer.watch = [&](pid_t pid) {
    if (!WaitsOnTime(pid)) return false;
    waited = true;
    olderWrote = !Exists("c/out/qln.json");
    Write("c/out/qln.json", "{\"older\": true}\n");  // the older run's document, under its lock
    close(held);
    return true;
  };
  Outcome o = StartWithFiles(newer);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(waited) << "the document was written without the lock";
  EXPECT_TRUE(olderWrote) << "the newer run wrote its document before the older one's";
  EXPECT_NE(Read("c/out/qln.json").find("\"destinations\""), std::string::npos);

  held = open(Path("c/net/qln.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Write("c/out/qln.json", "{\"older\": true}\n");
  o = At(kToday, {}, {"QLN_LOCK_WAIT=1"});
  close(held);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "qln: C:\\OUT\\QLN.JSON: not written: another run holds C:\\NET\\qln.lck "
                   "(waited 1 seconds)\n");
  EXPECT_EQ(Read("c/out/qln.json"), "{\"older\": true}\n");

  // The page alone: its own name is said, and no other.
  config.keywordLines = {"HtmlFile C:\\OUT\\QLN.HTM"};
  Write("QLN.CFG", config.Text());
  held = open(Path("c/net/qln.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  o = At(kToday, {}, {"QLN_LOCK_WAIT=1"});
  close(held);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "qln: C:\\OUT\\QLN.HTM: not written: another run holds C:\\NET\\qln.lck "
                   "(waited 1 seconds)\n");
  EXPECT_FALSE(Exists("c/out/qln.htm"));
}

// 700 old records beside three due destinations: the three are notified and kept, the records
// no run could still be held back by are dropped, one of yesterday stays, and a second run the
// same day notifies nobody.
TEST_F(SharedRuns, OldRecordsAreDroppedAndNewOnesAlwaysKept) {
  Names({7, 8, 9});
  for (int n : {7, 8, 9}) Attach("c/net", n);
  std::vector<std::string> old = {"; records of a DOS-era table"};
  for (int n = 1000; n < 1700; ++n) old.push_back("2:280/" + std::to_string(n) + ".0 2026-01-01");
  old.push_back("2:280/999.0 2026-12-21");
  Write("c/vx/notified.qln", CrLf(old));
  Write("QLN.CFG", Notifying(7).Text());
  Outcome first = At(kToday);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Messages("c/net"),
            (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "7.msg", "8.msg", "9.msg"}));
  const std::string heading =
      "; The last notification written for each destination (address, date), for NotifyEvery";
  EXPECT_EQ(Read("c/vx/notified.qln"),
            CrLf({heading, "NotifyEvery 7", "2:280/999.0          2026-12-21",
                  "2:280/7.0            2026-12-22", "2:280/8.0            2026-12-22",
                  "2:280/9.0            2026-12-22"}));
  Outcome second = At("2026-12-22 18:00:00");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Messages("c/net").size(), 6u);
}

// A record dated ten years ahead (a clock once wrong) counts as today, said in the log, and is
// kept so: the next day the destination is notified.
TEST_F(SharedRuns, ARecordDatedInTheFutureCountsAsToday) {
  Names({7});
  Attach("c/net", 7);
  Write("c/vx/notified.qln", CrLf({"2:280/7.0 2036-12-22"}));
  Write("QLN.CFG", Notifying(1).Text());
  Outcome o = At(kToday);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Messages("c/net"), std::vector<std::string>{"7.msg"});
  const std::string future =
      " x The last notification for 2:280/7.0 is dated 2036-12-22, after today: counted as today";
  const std::string heldBack =
      " x No notification for 2:280/7.0: the last was 0 days ago (NotifyEvery 1)";
  EXPECT_NE(Log().find(future + "\r\n" + heldBack + "\r\n"), std::string::npos) << Log();
  EXPECT_NE(Read("c/vx/notified.qln").find("2:280/7.0            2026-12-22"), std::string::npos)
      << Read("c/vx/notified.qln");
  o = At("2026-12-23 12:00:00");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
}

// A run killed between deciding a notification and the journal's line with its message number
// costs one repeat, said in the next run's log: killed before the message is written, and killed
// with the message in place but before its number. Killed while the records are written back at
// its end, it costs nothing: the journal still has the notification. Never a silent miss.
TEST_F(SharedRuns, ARunKilledBetweenDecisionAndWriteCostsOneRepeat) {
  Names({7});
  Write("QLN.CFG", Notifying(1).Text());
  struct Case {
    const char* label;
    const char* path;
    int at;
    std::vector<std::string> afterKill, afterNext;
  } cases[] = {
      {"before the message", "/c/net/.qln-", 1, {"7.msg"}, {"2.msg", "7.msg"}},
      {"before its number",
       "/c/vx/notified.jnl",
       2,
       {"2.msg", "7.msg"},
       {"2.msg", "3.msg", "7.msg"}},
      {"while the records are written back",
       "/c/vx/.qln-notified.qln-",
       1,
       {"2.msg", "7.msg"},
       {"2.msg", "7.msg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& m : Messages("c/net")) fs::remove(Path("c/net/" + m));
    for (const char* f : {"c/vx/notified.qln", "c/vx/notified.jnl"}) fs::remove(Path(f));
    Attach("c/net", 7);
    Outcome o = At(kToday, {}, FaultShim(c.path, "kill", c.at));
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(Messages("c/net"), c.afterKill);
    o = At(kToday);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Messages("c/net"), c.afterNext);
    const bool repeated = c.afterNext.size() > c.afterKill.size();
    const std::string said = " x The notification for 2:280/7.0 decided on 2026-12-22 was not "
                             "completed: decided afresh\r\n";
    EXPECT_EQ(Log().find(said) != std::string::npos, repeated) << Log();
    o = At(kToday);  // folded: nobody again the same day
    EXPECT_EQ(Messages("c/net"), c.afterNext);
    EXPECT_EQ(Read("c/vx/notified.jnl"), "");
    EXPECT_NE(Read("c/vx/notified.qln").find("2:280/7.0            2026-12-22"), std::string::npos);
  }
}

// Records that cannot be read or written hold every due notification back: no run writes one,
// however often it runs, standard error says where and why, and the run ends with status 3. A
// FIFO or a link is never opened (the run neither hangs nor spins).
TEST_F(SharedRuns, RecordsThatCannotBeKeptHoldNotificationsBack) {
  Names({7});
  Attach("c/net", 7);
  Write("QLN.CFG", Notifying(1).Text());
  Write("c/files/records.txt", "2:280/1.0 2026-01-01\r\n");
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    const char* why;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0666); }, "Access denied"},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "Access denied"},
      {"a link to a file",
       [this](const std::string& p) { fs::create_symlink(Path("c/files/records.txt"), p); },
       "Access denied"},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, "Access denied"},
      {"no folder for it", [this](const std::string&) { fs::remove_all(Path("c/vx")); },
       "Path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Path("c/vx"));
    fs::create_directories(Path("c/vx"));
    c.make(Path("c/vx/notified.qln"));
    for (int run = 0; run < 2; ++run) {
      Outcome o = At(kToday);
      ASSERT_FALSE(o.hung);
      EXPECT_EQ(o.status, 3);
      // The records named as the program names them, and where they are on the host.
      const std::string subject = "qln: c:\\vx\\notified.qln (" + Path("c/vx/notified.qln") + "): ";
      EXPECT_NE(o.err.find(subject + c.why + ", notification for 2:280/7.0 skipped\n"),
                std::string::npos)
          << o.err;
    }
    EXPECT_EQ(Messages("c/net"), std::vector<std::string>{"7.msg"});
  }
}

// An interactive run paused at "Continue Y/n ?" holds no lock, though it wrote notifications
// before the pause: the unattended run beside it notifies every due destination and finishes,
// without waiting.
TEST_F(SharedRuns, AnInteractiveRunAtAPromptLetsTheScheduleRun) {
  std::vector<int> nodes;
  for (int n = 1; n <= 40; ++n) {
    nodes.push_back(n);
    Attach("c/net", n);
  }
  Names(nodes);
  Config interactive = Notifying(0);
  interactive.reportBaseName = "";
  Write("LOOK.CFG", interactive.Text());
  Write("QLN.CFG", Notifying(0).Text());
  Launch look;
  look.args = {"LOOK.CFG"};
  look.holdInputOpen = true;
  look.standardOutput = "look.out";
  std::atomic<bool> paused{false}, done{false};
  look.watch = [&](pid_t pid) {
    if (!paused) {
      if (!WaitsOnInput(pid)) return false;  // the listing pause waits for a key
      paused = true;
    }
    if (!done) return false;
    kill(pid, SIGTERM);
    return true;
  };
  Outcome looked;
  std::thread t([&] { looked = StartWithFiles(look); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!paused && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Launch scheduled;
  scheduled.env = {"QLN_LOCK_WAIT=1"};
  scheduled.standardOutput = "scheduled.out";
  Outcome o = paused ? StartWithFiles(scheduled) : Outcome{};
  done = true;
  t.join();
  ASSERT_TRUE(paused) << Read("look.out");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string shown = Read("scheduled.out");
  std::size_t created = 0;
  for (std::size_t at = shown.find("Msg Created"); at != std::string::npos;
       at = shown.find("Msg Created", at + 1))
    ++created;
  EXPECT_EQ(created, 40u) << shown;
  EXPECT_NE(Read("look.out").find("Msg Created"), std::string::npos) << "notified before the pause";
  EXPECT_NE(Read("look.out").find("Continue Y/n ?"), std::string::npos);
  EXPECT_EQ(looked.status, 128 + SIGTERM);
}

// A run stopped (SIGSTOP) while it writes a notification, long enough for its temporary files to
// look old, beside a run that waits for its lock and gives up: the waiting run leaves the stopped
// run's files, which finishes its report and its notification once continued.
TEST_F(SharedRuns, AStoppedRunsFilesOutliveARunThatWaitsForIt) {
  Names({7});
  Attach("c/net", 7);
  Write("QLN.CFG", Notifying(0).Text());
  const std::string flag = Path("stopped.once");
  Launch stopped;
  stopped.env = FaultShim(
      "/c/net/.qln-", "run", 1,
      "PATH=/usr/bin:/bin; [ -e '" + flag + "' ] || { : > '" + flag + "'; kill -STOP $PPID; }");
  stopped.standardOutput = "stopped.out";
  Outcome waiting;
  stopped.watch = [&](pid_t pid) {
    if (ProcessState(pid) != 'T') return false;
    // Its temporary files, made an hour ago as far as anyone can tell.
    for (const char* dir : {"c/net", "c/out"})
      for (const auto& e : fs::directory_iterator(Path(dir)))
        if (e.path().filename().string().rfind(".qln-", 0) == 0) {
          timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
          utimensat(AT_FDCWD, e.path().c_str(), old, 0);
        }
    Launch other;
    other.env = {"QLN_LOCK_WAIT=1"};
    waiting = StartWithFiles(other);
    kill(pid, SIGCONT);
    return true;
  };
  Outcome o = StartWithFiles(stopped);
  EXPECT_EQ(waiting.status, 1) << "the waiting run gives up: " << waiting.err;
  EXPECT_EQ(o.status, 0) << Read("stopped.out");
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
  EXPECT_NE(Read("c/out/hold.asc").find(" Node 7 "), std::string::npos);
  for (const auto& e : fs::directory_iterator(Path("c/out")))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

// Run as root: the report files replaced keep the BBS user's owner and group, and a notification
// written into the mail user's netmail folder is the mail user's, so the tosser can mark it Sent.
TEST_F(SharedRuns, WhatARootRunWritesBelongsToTheUsersOfTheFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kMail = 4242, kBbs = 4244;
  constexpr gid_t kMailGroup = 4343, kBbsGroup = 4345;
  Names({7});
  Attach("c/net", 7);
  Write("QLN.CFG", Notifying(0).Text());
  ASSERT_EQ(chown(Path("c/net").c_str(), kMail, kMailGroup), 0);
  for (const char* f : {"c/out/hold.asc", "c/out/hold.ans"}) {
    Write(f, "old");
    ASSERT_EQ(chown(Path(f).c_str(), kBbs, kBbsGroup), 0);
    ASSERT_EQ(chmod(Path(f).c_str(), 0640), 0);
  }
  Outcome o = StartWithFiles(Launch{});
  EXPECT_EQ(o.status, 0) << o.err;
  struct Want {
    const char* file;
    uid_t owner;
    gid_t group;
  } wants[] = {{"c/out/hold.asc", kBbs, kBbsGroup},
               {"c/out/hold.ans", kBbs, kBbsGroup},
               {"c/net/2.msg", kMail, kMailGroup},
               {"c/net/qln.lck", kMail, kMailGroup}};
  for (const Want& w : wants) {
    struct stat st;
    ASSERT_EQ(stat(Path(w.file).c_str(), &st), 0) << w.file;
    EXPECT_EQ(st.st_uid, w.owner) << w.file;
    EXPECT_EQ(st.st_gid, w.group) << w.file;
  }
  EXPECT_NE(Read("c/out/hold.asc"), "old");
}

// QLN_LOCK_WAIT that is not a whole number of seconds is said on standard error; the default wait
// serves.
TEST_F(SharedRuns, ALockWaitThatIsNoWholeNumberIsSaid) {
  Names({7});
  Attach("c/net", 7);
  Write("QLN.CFG", Notifying(0).Text());
  for (const char* value : {"abc", "1.5", "-3"}) {
    Outcome o = At(kToday, {}, {std::string("QLN_LOCK_WAIT=") + value});
    EXPECT_EQ(o.status, 3) << value;
    EXPECT_EQ(o.err, std::string("qln: QLN_LOCK_WAIT: \"") + value +
                         "\" is not a whole number of seconds, the default 60 serves\n");
  }
}

}  // namespace
}  // namespace qln::e2e
