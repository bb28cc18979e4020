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

// A notification is recorded before it is written: a run killed once its notification is in
// place, before anything else could be written, has left the records knowing of it, and the next
// run does not notify again.
TEST_F(SharedRuns, ANotificationIsRecordedBeforeItIsWritten) {
  Names({7});
  Attach("c/net", 7);
  Write("QLN.CFG", Notifying(1).Text());
  Launch killed;
  killed.fakeTime = kToday;
  killed.env =
      FaultShim("/c/vx/.qln-notified.qln-", "run", 1,
                "PATH=/usr/bin:/bin; [ ! -e '" + Path("c/net/2.msg") + "' ] || kill -KILL $PPID");
  Outcome o = StartWithFiles(killed);
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.signal, 0) << "killed after its notification: the records were written after it";
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
  o = At(kToday);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Messages("c/net"), (std::vector<std::string>{"2.msg", "7.msg"}));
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
