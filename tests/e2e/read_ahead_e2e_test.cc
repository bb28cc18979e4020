// The netmail and the outbound read ahead on worker threads change nothing a run shows or
// writes: each system of the tables is reported by a run on one thread and by runs on several,
// and their transcripts, report files, run logs, lists of unlisted destinations and exit statuses
// are compared byte for byte.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dosfs/dosfile.h"
#include "tests/e2e/report_fixture.h"
#include "tests/support/packet_encode.h"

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

/// How the runs of a case are started and what befalls them.
struct RunSetup {
  Start start = Start::kPlain;
  std::string covers;    ///< kCoveredNames: the shell commands that cover the names
  std::string fault;     ///< the fault shim's settings, or empty for none
  bool logLost = false;  ///< the run log is never written (its disk is full)
};

/// Runs of one system with the read-ahead forced to various numbers of threads.
class ThreadRuns : public ReportSystem {
 protected:
  /// Runs the program with the read-ahead forced to threads; everything it showed and wrote.
  RunResult RunWith(int threads, const RunSetup& setup) {
    for (const char* f : {"c/out/hold.asc", "c/out/hold.ans", "c/out/hold.rep", "c/vx/adopted.qln"})
      fs::remove(root_ + "/" + f);
    std::string env =
        "PATH='" + root_ + "/bin' QLN='C:\\SYS' QLN_DRIVE_C='" + root_ +
        "/c' ASAN_OPTIONS=verify_asan_link_order=0 QLN_THREADS=" + std::to_string(threads);
    if (!setup.fault.empty()) env += " LD_PRELOAD=" QLN_FAULT_SHIM " " + setup.fault;
    if (realFileTimes_) env += " NO_FAKE_STAT=1";
    std::string program = "env -i " + env + " /usr/bin/faketime -f '" + fakeTime_ + "' '" +
                          QLN_BINARY + "' < /dev/null > stdout.txt";
    std::string cmd = "cd '" + root_ + "' && ";
    switch (setup.start) {
      case Start::kPlain:
        cmd += program;
        break;
      case Start::kUnprivileged:
        cmd += "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c \"" + program + "\"";
        break;
      case Start::kCoveredNames:
        cmd += "unshare -m sh -c \"mount --make-rprivate / && " + setup.covers + " && " + program +
               "\"";
        break;
    }
    int status = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.transcript = Read("stdout.txt");
    r.asc = Read("c/out/hold.asc");
    r.ans = Read("c/out/hold.ans");
    if (!setup.logLost) r.log = Read("c/out/hold.rep");
    r.adopted = Read("c/vx/adopted.qln");
    return r;
  }

  /// Skips the test, with the reason, when the runs of setup cannot be made here.
  void Prepare(const RunSetup& setup) {
    if (setup.start == Start::kUnprivileged) {
      if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
      // The unprivileged run writes its transcript, reports and log into the system's folder.
      for (const char* d : {"", "/c/out", "/c/vx"}) chmod((root_ + d).c_str(), 0777);
    }
    if (setup.start == Start::kCoveredNames) {
      ASSERT_EQ(mkfifo((root_ + "/c/fifo").c_str(), 0644), 0);
      if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace can be made here (needs root)";
    }
  }

  /// The files that messages and flow files name: C:\FILES\A.ZIP (1,234 bytes), B.ZIP (empty),
  /// RO.ZIP (77 bytes, mode 0444), DIR.ZIP (a directory) and FIFO.ZIP (a FIFO).
  void WriteFileArea() {
    Write("c/files/a.zip", std::string(1234, 'a'));
    Write("c/files/b.zip", "");
    Write("c/files/ro.zip", std::string(77, 'r'));
    chmod((root_ + "/c/files/ro.zip").c_str(), 0444);
    fs::create_directories(root_ + "/c/files/dir.zip");
    ASSERT_EQ(mkfifo((root_ + "/c/files/fifo.zip").c_str(), 0644), 0);
  }

  /// Runs on one thread, then on 2 and 8, and expects the latter to show and write what the
  /// first did; the first run's result.
  RunResult OneThreadAndMany(const RunSetup& setup) {
    const RunResult one = RunWith(1, setup);
    for (int threads : {2, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const RunResult many = RunWith(threads, setup);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.transcript, one.transcript);
      EXPECT_EQ(many.asc, one.asc);
      EXPECT_EQ(many.ans, one.ans);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.adopted, one.adopted);
    }
    return one;
  }
};

struct ThreadsCase {
  const char* name;
  Start start;
  bool logOnFullDisk;  ///< the run log's writes fail as on a full disk: a fatal error part way
};

class ReadAhead : public ThreadRuns, public ::testing::WithParamInterface<ThreadsCase> {
 protected:
  /// A netmail directory of many kinds of message and attached file, in the directory's order.
  void WriteMixedSystem() {
    ASSERT_NO_FATAL_FAILURE(WriteFileArea());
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
};

TEST_P(ReadAhead, AnyNumberOfThreadsShowsAndWritesWhatOneThreadDoes) {
  const ThreadsCase& c = GetParam();
  WriteMixedSystem();
  if (HasFatalFailure()) return;
  Write("QLN.CFG", Config{}.Text());
  RunSetup setup;
  setup.start = c.start;
  // The fault shim fails every write of the run log (written beside its place until the end).
  if (c.logOnFullDisk) setup.fault = "QLN_FAULT_PATH=/.qln-hold.rep- QLN_FAULT=enospc";
  setup.logLost = c.logOnFullDisk;
  setup.covers = "mount --bind c/fifo c/net/4.msg && mount --bind /dev/null c/net/6.msg";
  if (c.start == Start::kUnprivileged) {
    for (const char* m : {"c/net/3.msg", "c/net/251.msg", "c/net/899.msg"})
      chmod((root_ + "/" + m).c_str(), 0);
  }
  Prepare(setup);
  if (IsSkipped() || HasFatalFailure()) return;

  const RunResult one = OneThreadAndMany(setup);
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
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ReadAhead,
    ::testing::Values(ThreadsCase{"MixedSystem", Start::kPlain, false},
                      ThreadsCase{"RunLogFillsTheDiskPartWay", Start::kPlain, true},
                      ThreadsCase{"UnreadableMessages", Start::kUnprivileged, false},
                      ThreadsCase{"ListedNamesNowAFifoAndADevice", Start::kCoveredNames, false}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return info.param.name; });

/// A node's file of the outbound of 2:280: "0118" and the node in four hexadecimal digits.
std::string NodeFile(int node, const char* ext) {
  char name[16];
  std::snprintf(name, sizeof name, "0118%04x.%s", node, ext);
  return name;
}

/// The packet and the flow file of node n, of a flavour that changes from node to node.
std::string PacketName(int n) {
  static const char* const kinds[] = {"out", "cut", "hut", "dut", "iut"};
  return NodeFile(n, kinds[n % 5]);
}
std::string FlowName(int n) {
  static const char* const kinds[] = {"flo", "clo", "hlo", "dlo", "ilo"};
  return NodeFile(n, kinds[n % 5]);
}

struct OutboundCase {
  const char* name;
  Start start;
  const char* fault;                ///< the fault shim's settings, or "" for none
  int status;                       ///< of every run
  std::vector<std::string> logged;  ///< lines the one-thread run's log holds
};

class OutboundReadAhead : public ThreadRuns, public ::testing::WithParamInterface<OutboundCase> {
 protected:
  /// A packet of messages of the given date texts, then after bytes behind its end.
  static std::string Packet(const std::vector<std::string>& dates, const std::string& after = "") {
    std::string p = PacketHeaderBytes({2, 280, 1, 0}, {2, 280, 10, 0});
    for (const std::string& d : dates)
      AppendPackedMessage(p, {280, 1, 280, 10, 0x0201, d, "Joe", "Sysop", "Hello", "Text\r"});
    ClosePacket(p);
    return p + after;
  }

  /// An outbound of 200 nodes, read ahead: packets good, empty, unparseable and with bytes after
  /// their end; flow files naming files that are there, missing, read-only, a directory, a FIFO,
  /// by DOS and host paths, with lines sent or skipped; session flags; names left alone; point
  /// directories of one point and one of 40 points (read ahead itself); a small zone directory;
  /// Amiga-style names; a file box of 60 entries (looked at ahead too).
  void WriteOutboundSystem() {
    ASSERT_NO_FATAL_FAILURE(WriteFileArea());
    const std::string attached[] = {"C:\\FILES\\A.ZIP",    "C:\\FILES\\B.ZIP",
                                    "C:\\FILES\\RO.ZIP",   "C:\\FILES\\DIR.ZIP",
                                    "C:\\FILES\\FIFO.ZIP", "C:\\FILES\\NONE.ZIP",
                                    "C:\\NOWHERE\\X.ZIP",  root_ + "/c/files/a.zip"};
    const char* prefixes[] = {"", "^", "#", "-", "~", "!"};
    auto flow = [&](int n, int lines) {
      std::string text;
      for (int i = 0; i < lines; ++i) {
        text += std::string(prefixes[(n + i) % 6]) + attached[(n + 3 * i) % 8] + "\r\n";
        if ((n + i) % 7 == 0) text += "\r\n";
      }
      return text;
    };
    Message m;
    m.toNode = 10;
    Write("c/net/1.msg", m.Bytes());
    Write("c/sys/NAMES.QLN", "2:280/10.0 Hub Ten\r\n2:280/120.40 Point Forty\r\n");
    fs::create_directories(root_ + "/c/outb");
    for (int n = 1; n <= 200; ++n) {
      char date[24], earlier[24];
      std::snprintf(date, sizeof date, "%02d Dec 26  10:00:00", 1 + n % 21);
      std::snprintf(earlier, sizeof earlier, "%02d Dec 26  08:00:00", 1 + n % 9);
      std::string packet = Packet({date, earlier});
      if (n % 17 == 0) packet = "garbage";
      if (n % 23 == 0) packet = Packet({});
      if (n % 29 == 0) packet = Packet({date}, "tail");
      if (n % 6 != 0) Write("c/outb/" + PacketName(n), packet);
      // Node 90's flow file is longer than one read of it.
      Write("c/outb/" + FlowName(n), flow(n, n == 90 ? 400 : 1 + n % 4));
      if (n % 50 == 0) Write("c/outb/" + NodeFile(n, "bsy"), "");
      // Flags read ahead with the mail: a busy flag naming a process that is there (init), a
      // hold flag, ifcico's call status, and the mailers' own files.
      if (n % 45 == 0) Write("c/outb/" + NodeFile(n, "bsy"), "         1\n");
      if (n % 33 == 0) Write("c/outb/" + NodeFile(n, "hld"), "1798000000\n");
      if (n % 35 == 0) Write("c/outb/" + NodeFile(n, "sts"), "1797000000 3 30\n");
      if (n % 37 == 0) Write("c/outb/" + NodeFile(n, "pol"), "");
      if (n % 40 == 0) {
        const std::string points = "c/outb/" + NodeFile(n, "pnt");
        fs::create_directories(root_ + "/" + points);
        for (int p = 1; p <= (n == 120 ? 40 : 1); ++p) {
          char name[16];
          std::snprintf(name, sizeof name, "%08x", p);
          Write(points + "/" + name + ".hlo", flow(n + p, 1 + p % 3));
          if (n == 120) Write(points + "/" + name + ".hut", Packet({date}));
        }
      }
    }
    // ifmail's staging directories: one of 40 packets (read ahead itself), one of one and a
    // stray file.
    for (const auto& [node, count] : {std::pair{130, 40}, std::pair{131, 1}}) {
      const std::string staged = "c/outb/" + NodeFile(node, node == 130 ? "hpk" : "opk");
      fs::create_directories(root_ + "/" + staged);
      for (int p = 1; p <= count; ++p) {
        char name[16], date[24];
        std::snprintf(name, sizeof name, "%08x.pkt", 0x6b3a0000 + p);
        std::snprintf(date, sizeof date, "%02d Dec 26  09:00:00", 1 + p % 20);
        Write(staged + "/" + name, p % 13 == 0 ? "garbage" : Packet({date}));
      }
      if (count == 1) Write(staged + "/stray.txt", "");
    }
    Write("c/outb/readme.txt", "");
    Write("c/outb/" + NodeFile(10, "req"), "FILES\r\n");
    Write("c/outb/" + NodeFile(1, "flo.tmp"), "C:\\FILES\\A.ZIP\r\n");
    for (int n = 300; n < 305; ++n)
      Write("c/outb/2.280." + std::to_string(n) + ".0." + (n % 2 == 0 ? "hut" : "flo"),
            n % 2 == 0 ? Packet({"05 Dec 26  10:00:00"}) : flow(n, 2));
    const std::string box = "c/boxes/2.280.10.0.h";
    fs::create_directories(root_ + "/" + box + "/sub");
    for (int f = 1; f <= 57; ++f)
      Write(box + "/f" + std::to_string(f) + ".zip", std::string(f, 'b'));
    Write(box + "/ro.zip", "read-only");
    chmod((root_ + "/" + box + "/ro.zip").c_str(), 0444);
    ASSERT_EQ(::mkfifo((root_ + "/" + box + "/fifo").c_str(), 0666), 0);
    fs::create_directories(root_ + "/c/outb.001");
    Write("c/outb.001/00640001.ilo", "C:\\FILES\\A.ZIP\r\n");
    Write("c/outb.001/00640002.out", Packet({"03 Dec 26  10:00:00"}));
  }
};

TEST_P(OutboundReadAhead, AnyNumberOfThreadsShowsAndWritesWhatOneThreadDoes) {
  const OutboundCase& c = GetParam();
  WriteOutboundSystem();
  if (HasFatalFailure()) return;
  // Every file written just now, as the run's clock has it: its flow files queued today.
  DateEverythingNow();
  if (HasFatalFailure()) return;
  realFileTimes_ = true;
  Config config;
  config.keywordLines = {"OUTBOUND C:\\OUTB", "FileBoxes C:\\BOXES"};
  Write("QLN.CFG", config.Text());
  RunSetup setup;
  setup.start = c.start;
  setup.fault = c.fault;
  setup.logLost = std::string_view(c.fault).find("enospc") != std::string_view::npos;
  setup.covers = "mount --bind c/fifo c/outb/" + PacketName(9) +
                 " && mount --bind /dev/null c/outb/" + FlowName(11);
  if (c.start == Start::kUnprivileged) {
    for (const std::string& f : {PacketName(7), FlowName(42)})
      chmod((root_ + "/c/outb/" + f).c_str(), 0);
  }
  Prepare(setup);
  if (IsSkipped() || HasFatalFailure()) return;

  const RunResult one = OneThreadAndMany(setup);
  EXPECT_EQ(one.status, c.status) << one.transcript;
  for (const std::string& line : c.logged)
    EXPECT_NE(one.log.find(line + "\r\n"), std::string::npos) << line << "\n" << one.log;
  if (setup.logLost) {
    EXPECT_NE(one.transcript.find("Runtime Error 101"), std::string::npos) << one.transcript;
  } else if (c.status != 0) {
    // A failed read of a packet or flow file ends the run where it was read.
    EXPECT_NE(one.transcript.find("Runtime Error 100 occured at offset 0011:"), std::string::npos)
        << one.transcript;
  } else {
    // The log's first write buffer fills within the outbound: a log that fills the disk fails
    // there.
    std::size_t outbound = one.log.find(" x Reading the outbound C:\\OUTB for zone 2");
    ASSERT_NE(outbound, std::string::npos);
    EXPECT_LT(outbound, kWriteBufferSize);
    EXPECT_GT(one.log.size(), kWriteBufferSize + kWriteBufferSize / 2);
  }
}

// clang-format off
const OutboundCase kOutboundCases[] = {
    {"LargeOutbound", Start::kPlain, "", 0,
     {" | 00000028.hut hold packet for 2:280/120.40: 1 message, the oldest of 16 Dec 26  10:00:00",
      " ? 01180011.hut for 2:280/17.0 is no packet that can be read (truncated): counted as one "
      "message of 22-Dec-26",
      " | 0118001d.iut immediate packet for 2:280/29.0: 1 message, the oldest of 09 Dec 26  "
      "10:00:00, 4 bytes after its end left unread",
      " | 01180032.flo normal flow file for 2:280/50.0: 0 of 2 files found, 0 bytes, queued "
      "22-Dec-26, 1 line sent or skipped, a session is running (01180032.bsy)",
      " - 01180079.clo - Unable to access C:\\FILES\\FIFO.ZIP (Access denied)",
      " | 2.280.304.0.hut hold packet for 2:280/304.0: 1 message, the oldest of 05 Dec 26  "
      "10:00:00",
      " * C:\\BOXES\\2.280.10.0.h\\f57.zip found, size = 57",
      " - 2.280.10.0.h - Unable to access C:\\BOXES\\2.280.10.0.h\\ro.zip (Access denied)",
      " * C:\\BOXES\\2.280.10.0.h\\fifo left alone: not a file to send",
      " | 6b3a0028.pkt hold packet for 2:280/130.0: 1 message, the oldest of 01 Dec 26  09:00:00",
      " * C:\\OUTB\\01180083.opk\\stray.txt left alone: no mail file"}},
    {"RunLogFillsTheDiskInTheOutbound", Start::kPlain,
     "QLN_FAULT_PATH=/.qln-hold.rep- QLN_FAULT=enospc", 1, {}},
    {"APacketsReadFails", Start::kPlain, "QLN_FAULT_PATH=/c/outb/01180064.out QLN_FAULT=eio", 1,
     {" + Accessed C:\\OUTB\\01180064.out, result : 0"}},
    {"AFlowFilesSecondReadFails", Start::kPlain,
     "QLN_FAULT_PATH=/c/outb/0118005a.flo QLN_FAULT=eio QLN_FAULT_AT=2", 1,
     {" + Accessed C:\\OUTB\\0118005a.flo, result : 0",
      " - 0118005a.flo - Unable to access C:\\FILES\\RO.ZIP (Access denied)"}},
    {"UnreadableFiles", Start::kUnprivileged, "", 0,
     {" ? Not reading C:\\OUTB\\01180007.hut, received error #5",
      " ? Not reading C:\\OUTB\\0118002a.hlo, received error #5"}},
    {"ListedNamesNowAFifoAndADevice", Start::kCoveredNames, "", 0,
     {" ? Not reading C:\\OUTB\\01180009.iut, received error #5",
      " ? Not reading C:\\OUTB\\0118000b.clo, received error #5"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Threads, OutboundReadAhead, ::testing::ValuesIn(kOutboundCases),
                         [](const ::testing::TestParamInfo<OutboundCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace qln::e2e
