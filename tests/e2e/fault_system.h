// A mail system in a temporary folder for fault tests: the program started as a child process
// (optionally as an unprivileged user, with standard input a pipe held open, signalled while it
// runs, killed when it hangs), and snapshots of the netmail and file folders to show that a run
// changed nothing it must not change.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/report_fixture.h"

namespace qln::e2e {

/// What a directory entry is and holds, as lstat sees it (links are not followed).
struct EntryState {
  char kind = '?';  ///< f file, d directory, l link, p FIFO, c device, ? other
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::string content;  ///< a file's bytes, a link's target
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

/// Every entry below a folder, by its path relative to the folder.
using Snapshot = std::map<std::string, EntryState>;

/// The state of one entry.
inline EntryState StateOf(const fs::path& p, const struct stat& st) {
  EntryState e;
  e.size = st.st_size;
  e.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  std::error_code ec;
  if (S_ISREG(st.st_mode)) {
    e.kind = 'f';
    std::ifstream in(p, std::ios::binary);
    e.content.assign(std::istreambuf_iterator<char>(in), {});
  } else if (S_ISDIR(st.st_mode)) {
    e.kind = 'd';
    e.size = 0;
    e.modifiedNs = 0;  // a directory's time moves when a notification is added to it
  } else if (S_ISLNK(st.st_mode)) {
    e.kind = 'l';
    e.content = fs::read_symlink(p, ec).string();
  } else if (S_ISFIFO(st.st_mode)) {
    e.kind = 'p';
  } else if (S_ISCHR(st.st_mode)) {
    e.kind = 'c';
  }
  return e;
}

/// Calls visit for every entry below dir (links not followed), parents before children.
inline void Walk(const fs::path& dir, const std::function<void(const fs::path&, const struct stat&)>& visit) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    visit(it->path(), st);
    if (S_ISDIR(st.st_mode)) Walk(it->path(), visit);
  }
}

inline Snapshot TakeSnapshot(const fs::path& dir) {
  Snapshot snap;
  const std::size_t prefix = dir.string().size() + 1;
  Walk(dir, [&](const fs::path& p, const struct stat& st) {
    snap[p.string().substr(prefix)] = StateOf(p, st);
  });
  return snap;
}

/// How a run of the program is started and watched.
struct Launch {
  std::vector<std::string> args;     ///< after the program name
  std::string keys;                  ///< standard input, unless holdInputOpen
  bool holdInputOpen = false;        ///< standard input a pipe that stays open and silent
  bool unprivileged = false;         ///< as root: run as user and group 65534 (OpenToEveryone)
  uid_t user = 0;                    ///< as root: run as this user and group instead (0: as root)
  gid_t group = 0;
  int timeoutSeconds = 60;           ///< a run still going then is killed and counts as hung
  std::string fakeTime;              ///< when set, the run sees this time ("2026-12-22 12:00:00")
  /// Where standard output goes: empty for stdout.txt, a path (/dev/full), or kClosedPipe.
  std::string standardOutput;
  std::vector<std::string> env;  ///< further environment entries ("NAME=value")
  long fileSizeLimit = -1;       ///< the largest file the run may write (ulimit -f), bytes
  /// Called every few milliseconds while the program runs; it may signal the process and
  /// returns true once it is done watching.
  std::function<bool(pid_t)> watch;
};

/// Launch::standardOutput for a pipe whose reading end is closed before the program starts.
inline const std::string kClosedPipe = "|closed";

/// How a run ended.
struct Outcome {
  int status = -1;         ///< exit status, -1 when it did not exit by itself
  int signal = 0;          ///< the signal that killed it
  bool hung = false;       ///< killed after the timeout
  bool noPrivilegeDrop = false;  ///< the unprivileged user could not be taken on
  std::string out;         ///< standard output: the screen's transcript
  std::string err;
};

/// Exit status of a child that could not give up root.
constexpr int kNoPrivilegeDrop = 125;
/// The attributes of a file attach that a tosser exports: File attach, Local.
constexpr std::uint16_t kFileLocal = 0x0110;

/// The report system's folder, fixture files and helpers, with ways to start and watch runs.
class FaultSystem : public ReportSystem {
 public:
  /// A name list that names nobody, so that a run has every file it looks for.
  void SetUp() override {
    ReportSystem::SetUp();
    Write("c/sys/NAMES.QLN", CrLf({"; nobody listed"}));
  }
  // Used by the set-up steps of table cases too.
  using ReportSystem::Exists;
  using ReportSystem::Read;
  using ReportSystem::Write;
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

 protected:
  /// The run log of the usual report base name C:\OUT\HOLD.
  std::string Log() const { return Read("c/out/hold.rep"); }

  /// The stored messages and attached files as they are now.
  Snapshot Holdings() const {
    Snapshot all;
    for (const char* d : {"c/net", "c/files"})
      for (auto& [name, e] : TakeSnapshot(Path(d)))
        if (name != kLockFile) all[std::string(d) + "/" + name] = e;
    return all;
  }

  /// Every entry of before is as it was; what is new is a complete notification in the
  /// netmail folder (a header and a text ending in CR LF NUL) and nothing else.
  void ExpectNothingLost(const Snapshot& before) const {
    Snapshot after = Holdings();
    for (const auto& [name, e] : before) {
      auto it = after.find(name);
      if (it == after.end()) {
        ADD_FAILURE() << name << " is gone";
        continue;
      }
      EXPECT_EQ(it->second.kind, e.kind) << name;
      EXPECT_EQ(it->second.size, e.size) << name;
      EXPECT_EQ(it->second.modifiedNs, e.modifiedNs) << name;
      EXPECT_TRUE(it->second.content == e.content) << name << " changed";
    }
    for (const auto& [name, e] : after) {
      if (before.count(name)) continue;
      EXPECT_EQ(name.rfind("c/net/", 0), 0u) << name << " is new";
      EXPECT_EQ(e.kind, 'f') << name;
      EXPECT_GE(e.size, 193) << name << " is too short for a notification";
      EXPECT_EQ(e.content.substr(e.content.size() < 3 ? 0 : e.content.size() - 3),
                std::string("\r\n\0", 3))
          << name << " is not a complete notification";
    }
  }

  /// The names of the notifications written since the snapshot.
  std::vector<std::string> NewMessages(const Snapshot& before) const {
    std::vector<std::string> names;
    for (const auto& [name, e] : Holdings())
      if (!before.count(name)) names.push_back(name);
    return names;
  }

  /// Opens everything below the system's folder to every user, for an unprivileged run.
  void OpenToEveryone() {
    chmod(root_.c_str(), 0777);
    Walk(root_, [](const fs::path& p, const struct stat& st) {
      if (!S_ISLNK(st.st_mode)) chmod(p.c_str(), S_ISDIR(st.st_mode) ? 0777 : 0666);
    });
  }

  /// Starts the program in the system's folder with the configuration and watches it end.
  Outcome Start(const Config& config, const Launch& launch = {}) {
    Write("QLN.CFG", config.Text());
    return StartWithFiles(launch);
  }

  /// The same with QLN.CFG as it is on disk.
  Outcome StartWithFiles(const Launch& launch) {
    Write("keys.txt", launch.keys);
    int input[2] = {-1, -1};
    if (launch.holdInputOpen && pipe(input) != 0) ADD_FAILURE() << "no pipe";

    std::vector<std::string> env = {"PATH=" + root_ + "/bin", "QLN=C:\\SYS",
                                    "QLN_DRIVE_C=" + root_ + "/c"};
    if (!ThreadsSetting().empty()) env.push_back(ThreadsSetting());
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    std::vector<std::string> args = {QLN_BINARY};
    if (!launch.fakeTime.empty()) {
      // The clock library is preloaded, so a sanitizer build must not insist on coming first.
      args = {"/usr/bin/faketime", "-f", "@" + launch.fakeTime, QLN_BINARY};
      env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    args.insert(args.end(), launch.args.begin(), launch.args.end());

    pid_t pid = fork();
    if (pid == 0) ExecChild(launch, input, args, env);
    if (input[0] >= 0) close(input[0]);

    Outcome o;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeoutSeconds);
    bool watching = static_cast<bool>(launch.watch);
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (watching) watching = !launch.watch(pid);
      if (std::chrono::steady_clock::now() > deadline) {
        o.hung = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (input[1] >= 0) close(input[1]);
    if (!o.hung && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = Read("stdout.txt");
    o.err = Read("stderr.txt");
    o.noPrivilegeDrop = o.status == kNoPrivilegeDrop && o.err.find("no privilege drop") == 0;
    return o;
  }

 private:
  [[noreturn]] void ExecChild(const Launch& launch, int input[2], std::vector<std::string>& args,
                              std::vector<std::string>& env) {
    if (chdir(root_.c_str()) != 0) _exit(127);
    int in = launch.holdInputOpen ? input[0] : open("keys.txt", O_RDONLY);
    int out = -1;
    if (launch.standardOutput == kClosedPipe) {
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      out = ends[1];
    } else {
      const std::string path = launch.standardOutput.empty() ? "stdout.txt" : launch.standardOutput;
      out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (launch.holdInputOpen) close(input[1]);
    const uid_t user = launch.unprivileged ? 65534 : launch.user;
    const gid_t group = launch.unprivileged ? 65534 : launch.group;
    if (user != 0 && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) {
        static const char kMsg[] = "no privilege drop\n";
        (void)!write(2, kMsg, sizeof kMsg - 1);
        _exit(kNoPrivilegeDrop);
      }
    }
    if (launch.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                   static_cast<rlim_t>(launch.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
};

/// The environment that preloads the fault shim (tests/shim/fault_shim.cc) into the program: at
/// the at-th write to a file whose host path contains path, fault ("enospc", "kill", or "run"
/// with the shell command before every such write).
inline std::vector<std::string> FaultShim(const std::string& path, const std::string& fault,
                                          int at = 1, const std::string& command = "") {
  return {"LD_PRELOAD=" QLN_FAULT_SHIM, "QLN_FAULT_PATH=" + path, "QLN_FAULT=" + fault,
          "QLN_FAULT_AT=" + std::to_string(at), "QLN_FAULT_COMMAND=" + command,
          // The shim comes before a sanitizer build's runtime in the list of loaded libraries.
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

/// Whether the program waits for its input: its main thread blocked in a read of fd, or in a poll
/// for fd to be readable, as /proc shows the call it is blocked in (and the poll's list in its
/// memory). Any other wait, for time or for the read-ahead's threads, is not one.
inline bool WaitsOnInput(pid_t pid, int fd = STDIN_FILENO) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long long number = -1;
  if (!(in >> number) || number < 0) return false;  // "running", or no call
  unsigned long long args[6] = {};
  for (unsigned long long& a : args) in >> std::hex >> a;
  if (!in) return false;
  if (number == SYS_read) return static_cast<int>(args[0]) == fd;
  bool polls = number == SYS_ppoll;
#ifdef SYS_poll
  polls = polls || number == SYS_poll;
#endif
  if (!polls || args[1] == 0 || args[1] > 64) return false;
  std::vector<pollfd> list(args[1]);
  const int mem = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  const std::size_t bytes = list.size() * sizeof(pollfd);
  const ssize_t got = pread(mem, list.data(), bytes, static_cast<off_t>(args[0]));
  close(mem);
  if (got != static_cast<ssize_t>(bytes)) return false;
  for (const pollfd& p : list)
    if (p.fd == fd && (p.events & POLLIN) != 0) return true;
  return false;
}

/// Whether the program's main thread sleeps for a time (between the tries of a lock), as /proc
/// shows the call it is blocked in; a wait for input or for the read-ahead's threads is not one.
inline bool WaitsOnTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long long number = -1;
  if (!(in >> number)) return false;  // "running"
  bool sleeps = number == SYS_clock_nanosleep;
#ifdef SYS_nanosleep
  sleeps = sleeps || number == SYS_nanosleep;
#endif
  return sleeps;
}

/// The state letter of a process, from /proc ('T' stopped, 'S' sleeping); '?' when it cannot be
/// read.
inline char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

/// No control character other than the line feed, and no escape byte, in the transcript.
inline ::testing::AssertionResult PlainTranscript(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if ((c < 32 && c != '\n') || c == 127)
      return ::testing::AssertionFailure()
             << "raw control byte " << int(c) << " at " << i << ": " << out.substr(i, 40);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qln::e2e
