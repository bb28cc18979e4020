// The netmail read ahead on worker threads changes nothing a run shows or writes: each system of
// the table is reported by a run on one thread and by runs on several, and their transcripts,
// report files, run logs, lists of unlisted destinations and exit statuses are compared byte for
// byte.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

/// What one run showed and left behind.
struct RunResult {
  int status = -1;
  std::string transcript, asc, ans, log, adopted;
  friend bool operator==(const RunResult&, const RunResult&) = default;
};

/// How a run is started: as it is, as an unprivileged user, or with listed message names
/// covered by a FIFO and a device in a mount namespace of its own (so that the listing shows
/// regular files that the open then finds changed).
enum class Start { kPlain, kUnprivileged, kCoveredNames };

struct ThreadsCase {
  const char* name;
  Start start;
  bool logOnFullDisk;  ///< the run log's writes fail as on a full disk: a fatal error part way
};

class ReadAhead : public ReportSystem, public ::testing::WithParamInterface<ThreadsCase> {
 protected:
  /// A netmail directory of many kinds of message and attached file, in the directory's order.
  void WriteMixedSystem() {
    Write("c/files/a.zip", std::string(1234, 'a'));
    Write("c/files/b.zip", "");
    Write("c/files/ro.zip", std::string(77, 'r'));
    chmod((root_ + "/c/files/ro.zip").c_str(), 0444);
    fs::create_directories(root_ + "/c/files/dir.zip");
    ASSERT_EQ(mkfifo((root_ + "/c/files/fifo.zip").c_str(), 0644), 0);
    fs::create_directories(root_ + "/c/other");
    Write("c/other/far.lzh", std::string(99999, 'f'));
    const char* attached[] = {"C:\\FILES\\A.ZIP",   "C:\\FILES\\B.ZIP",    "C:\\FILES\\RO.ZIP",
                              "C:\\FILES\\DIR.ZIP", "C:\\FILES\\FIFO.ZIP", "C:\\FILES\\NONE.ZIP",
                              "C:\\NOWHERE\\X.ZIP", "c:\\other\\FAR.LZH"};
    std::vector<std::string> names;
    for (int n = 1; n <= 900; ++n) {
      Message m;
      m.toNode = static_cast<std::uint16_t>(1 + n % 60);
      m.date = std::to_string(10 + n % 18) + " Dec 26  10:" + std::to_string(10 + n % 50) + ":00";
      if (n % 3 == 0) {
        m.attributes = 0x0110;
        m.subject = std::string(attached[n % 8]) + " " + attached[(n / 8) % 8];
      }
      if (n % 11 == 0) m.attributes |= 0x0008;  // sent
      if (n % 13 == 0) m.from = "Somebody Else";
      if (n % 7 == 0) m.text = "\x01INTL 1:280/" + std::to_string(m.toNode) + " 2:280/1\r";
      if (n % 17 == 0) m.text += "\x01TOPT 3\r";
      m.text += Repeat("Some text of the message, line after line.\r", n % 9);
      Write("c/net/" + std::to_string(n) + (n % 5 == 0 ? ".MSG" : ".msg"), m.Bytes());
      if (n <= 40)
        names.push_back("2:280/" + std::to_string(n) + ".0 Node number " + std::to_string(n));
    }
    Write("c/net/0.msg", "");                       // empty
    Write("c/net/1000.msg", std::string(50, 'x'));  // shorter than a header
    Write("c/net/17.MSG", Message{}.Bytes());       // a case twin of 17.msg
    ASSERT_EQ(mkfifo((root_ + "/c/net/fifo.msg").c_str(), 0644), 0);
    fs::create_symlink(root_ + "/c/files/a.zip", root_ + "/c/net/link.msg");
    Write("c/sys/NAMES.QLN", CrLf(names));
  }

  /// Runs the program with the read-ahead forced to threads; everything it showed and wrote.
  RunResult RunWith(int threads) {
    for (const char* f : {"c/out/hold.asc", "c/out/hold.ans", "c/out/hold.rep", "c/vx/adopted.qln"})
      fs::remove(root_ + "/" + f);
    std::string env =
        "PATH='" + root_ + "/bin' QLN='C:\\SYS' QLN_DRIVE_C='" + root_ +
        "/c' ASAN_OPTIONS=verify_asan_link_order=0 QLN_THREADS=" + std::to_string(threads);
    // The fault shim fails every write of the run log (written beside its place until the end).
    if (GetParam().logOnFullDisk)
      env += " LD_PRELOAD=" QLN_FAULT_SHIM " QLN_FAULT_PATH=/.qln-hold.rep- QLN_FAULT=enospc";
    std::string program = "env -i " + env + " /usr/bin/faketime -f '2026-12-22 12:00:00' '" +
                          QLN_BINARY + "' < /dev/null > stdout.txt";
    std::string cmd = "cd '" + root_ + "' && ";
    switch (GetParam().start) {
      case Start::kPlain:
        cmd += program;
        break;
      case Start::kUnprivileged:
        cmd += "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c \"" + program + "\"";
        break;
      case Start::kCoveredNames:
        cmd +=
            "unshare -m sh -c \"mount --make-rprivate / && mount --bind c/fifo c/net/4.msg "
            "&& mount --bind /dev/null c/net/6.msg && " +
            program + "\"";
        break;
    }
    int status = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.transcript = Read("stdout.txt");
    r.asc = Read("c/out/hold.asc");
    r.ans = Read("c/out/hold.ans");
    if (!GetParam().logOnFullDisk) r.log = Read("c/out/hold.rep");
    r.adopted = Read("c/vx/adopted.qln");
    return r;
  }
};

TEST_P(ReadAhead, AnyNumberOfThreadsShowsAndWritesWhatOneThreadDoes) {
  const ThreadsCase& c = GetParam();
  WriteMixedSystem();
  if (HasFatalFailure()) return;
  Write("QLN.CFG", Config{}.Text());
  if (c.start == Start::kUnprivileged) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    for (const char* m : {"c/net/3.msg", "c/net/251.msg", "c/net/899.msg"})
      chmod((root_ + "/" + m).c_str(), 0);
    // The unprivileged run writes its transcript, reports and log into the system's folder.
    for (const char* d : {"", "/c/out", "/c/vx"}) chmod((root_ + d).c_str(), 0777);
  }
  if (c.start == Start::kCoveredNames) {
    ASSERT_EQ(mkfifo((root_ + "/c/fifo").c_str(), 0644), 0);
    if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "no mount namespace can be made here (needs root)";
  }

  const RunResult one = RunWith(1);
  if (c.logOnFullDisk) {
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.transcript.find("Runtime Error 101"), std::string::npos) << one.transcript;
  } else {
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.transcript.find("Node number 1 "), std::string::npos) << one.transcript;
    EXPECT_NE(one.log.find(" * C:\\FILES\\A.ZIP found, size = 1234\r\n"), std::string::npos);
    EXPECT_NE(one.log.find("Unable to access C:\\FILES\\FIFO.ZIP"), std::string::npos);
  }
  if (c.start == Start::kUnprivileged) {
    EXPECT_NE(one.log.find(" ? Not reading C:\\NET\\251.MSG, received error #5"),
              std::string::npos);
  }
  if (c.start == Start::kCoveredNames) {
    EXPECT_NE(one.log.find(" ? Not reading C:\\NET\\4.MSG, received error #5"), std::string::npos);
    EXPECT_NE(one.log.find(" ? Not reading C:\\NET\\6.MSG, received error #5"), std::string::npos);
  }
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const RunResult many = RunWith(threads);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.transcript, one.transcript);
    EXPECT_EQ(many.asc, one.asc);
    EXPECT_EQ(many.ans, one.ans);
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(many.adopted, one.adopted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ReadAhead,
    ::testing::Values(ThreadsCase{"MixedSystem", Start::kPlain, false},
                      ThreadsCase{"RunLogFillsTheDiskPartWay", Start::kPlain, true},
                      ThreadsCase{"UnreadableMessages", Start::kUnprivileged, false},
                      ThreadsCase{"ListedNamesNowAFifoAndADevice", Start::kCoveredNames, false}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qln::e2e
