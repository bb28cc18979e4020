// Busy flags of real mailers on localhost: Debian's ifcico in a real session with a second ifcico
// (the answering one stopped, so that the call stays in its transfer), and binkd polling a peer
// that answers its address and then says nothing. A running session's flag reads as busy; once
// the session's process is killed, the flag it leaves reads as stale. ifcico's call status file
// (written after each call, here one that found the port closed) gives the node's last call.
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/outbound_fixture.h"
#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

using Json = nlohmann::json;

constexpr const char* kIfcico = "/usr/lib/ifmail/ifcico";  // Debian's package ifcico

/// A listening socket on a free port of 127.0.0.1; -1 when none can be had.
int Listen(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

/// Starts a program with its arguments, standard input and output on fd when it is not -1,
/// its standard error in errorFile; its process id.
pid_t Start(const std::vector<std::string>& args, const std::string& errorFile, int fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (fd >= 0) {
    ::dup2(fd, 0);
    ::dup2(fd, 1);
  }
  const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (err >= 0) ::dup2(err, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

/// Waits up to 30 seconds until done() says so; whether it did.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

/// Ends a process of the test's own and collects it.
void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

/// The process a busy flag names: the number on its first line, blanks before it allowed (ifcico
/// writes "%10d\n", binkd "%d\n"); 0 for none.
pid_t FlagProcess(const std::string& flag) {
  std::size_t at = flag.find_first_not_of(' ');
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(flag.c_str() + at));
}

class RealMailers : public ReportSystem {
 protected:
  void SetUp() override {
    ReportSystem::SetUp();
    fs::create_directories(root_ + "/c/outb");
    args_ = "--json";
    realFileTimes_ = true;
    config_.keywordLines = {"Outbound " + root_ + "/c/outb"};
    Write("c/sys/names.qln", "2:999/2.0 Downlink\r\n");
  }
  void TearDown() override {
    for (pid_t pid : started_) End(pid);
  }

  /// The JSON document's entry of 2:999/2, after a run of the program.
  Json Node2() {
    EXPECT_EQ(RunQln(config_), 0) << StdErr();
    const Json doc = Json::parse(Transcript(), nullptr, false);
    if (doc.is_discarded()) return nullptr;
    for (const Json& d : doc["destinations"])
      if (d["address"] == "2:999/2.0") return d;
    return nullptr;
  }

  /// The run log's line of the node's file of that name.
  std::string LineOf(const std::string& name) const {
    const std::string log = Read("c/out/hold.rep");
    const std::size_t at = log.find(" | " + name + " normal ");
    return at == std::string::npos ? log : log.substr(at, log.find('\r', at) - at);
  }

  /// A run while the mailer's session is alive: 2:999/2 is busy and its flag is not stale; its
  /// entry in node.
  void ExpectBusy(Json& node) {
    node = Node2();
    ASSERT_TRUE(node.is_object()) << Transcript();
    EXPECT_TRUE(node["busy"]);
    EXPECT_TRUE(node["staleBusy"].is_null()) << node;
  }

  /// A run after the session's process was killed: the flag left behind names a process that
  /// is gone, said on the log line of the node's file flowName, and 2:999/2 is not busy; its entry
  /// in node.
  void ExpectStale(pid_t session, const std::string& flowName, Json& node) {
    node = Node2();
    ASSERT_TRUE(node.is_object()) << Transcript();
    EXPECT_FALSE(node["busy"]);
    EXPECT_EQ(node["staleBusy"]["process"], session) << node;
    EXPECT_NE(LineOf(flowName).find(", a stale busy flag (process " + std::to_string(session) +
                                    " is gone)"),
              std::string::npos)
        << LineOf(flowName);
  }

  Config config_;
  std::vector<pid_t> started_;  ///< ended and collected when the test is done
};

/// An ifcico configuration of address 2:999/<node> below dir.
std::string IfcicoConfig(const std::string& dir, int node, const std::string& outbound) {
  return "logfile " + dir + "/iflog\ndebugfile " + dir + "/ifdebug\nerrfile " + dir +
         "/iferr\nverbose 0\naddress 2:999/" + std::to_string(node) + "\ninbound " + dir +
         "/inb\nlistinbound " + dir + "/inb\nprotinbound " + dir + "/inb\noutbound " + outbound +
         "\nnodelist " + dir + "/nodelist\ndatabase " + dir + "/ifdbm\nsequencer " + dir +
         "/seq\noptions (time Any0000-2359) NoHold\nName Test\nLocation Here\nSysOp Tester\n"
         "Phone -Unpublished-\nSpeed 9600\nFlags XA,IBN\n";
}

TEST_F(RealMailers, IfcicoKilledInItsSessionLeavesAStaleFlagALiveSessionIsBusy) {
  if (::access(kIfcico, X_OK) != 0)
    GTEST_SKIP() << "ifcico is not installed (Debian package ifcico); the test with a real "
                    "mailer's busy flags is skipped";
  const std::string a = root_ + "/ifcico-a", b = root_ + "/ifcico-b";
  for (const std::string& d : {a + "/inb", b + "/inb", b + "/outb"}) fs::create_directories(d);
  Write("ifcico-a/config", IfcicoConfig(a, 1, root_ + "/c/outb"));
  Write("ifcico-b/config", IfcicoConfig(b, 2, b + "/outb"));
  // A file for 2:999/2 large enough (a hole: no disk taken) that its transfer is still going
  // when the answering side stops.
  Write("c/files/huge.bin", "");
  ASSERT_EQ(::truncate((root_ + "/c/files/huge.bin").c_str(), 4LL << 30), 0);
  Write("c/outb/03e70002.flo", root_ + "/c/files/huge.bin\n");

  // A call that finds the port closed: ifcico writes the node's call status file.
  int port = 0;
  int closed = Listen(port);
  ASSERT_GE(closed, 0);
  ::close(closed);
  const pid_t refused =
      Start({kIfcico, "-I", a + "/config", "-a", "127.0.0.1:" + std::to_string(port), "f2.n999.z2"},
            a + "/stderr");
  ASSERT_GT(refused, 0);
  ::waitpid(refused, nullptr, 0);
  const std::string status = Read("c/outb/03e70002.sts");
  ASSERT_FALSE(status.empty()) << Read("ifcico-a/iflog");
  unsigned long when = 0;
  unsigned tries = 0, code = 0;
  ASSERT_EQ(std::sscanf(status.c_str(), "%lu %u %u", &when, &tries, &code), 3) << status;

  // The real session: the answering ifcico gets the connection as its standard input and
  // output, and is stopped once the file is on its way.
  const int listener = Listen(port);
  ASSERT_GE(listener, 0);
  const pid_t answering = ::fork();
  if (answering == 0) {
    const int c = ::accept(listener, nullptr, nullptr);
    ::dup2(c, 0);
    ::dup2(c, 1);
    ::execl(kIfcico, kIfcico, "-I", (b + "/config").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  started_.push_back(answering);
  ::close(listener);
  const pid_t calling =
      Start({kIfcico, "-I", a + "/config", "-a", "127.0.0.1:" + std::to_string(port), "f2.n999.z2"},
            a + "/stderr");
  started_.push_back(calling);
  const std::string receiving = b + "/inb/tmp/huge.bin";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(receiving) && fs::file_size(receiving) > 0; }))
      << Read("ifcico-a/iflog") << Read("ifcico-b/iflog");
  ASSERT_EQ(::kill(answering, SIGSTOP), 0);
  const std::string flag = Read("c/outb/03e70002.bsy");
  const pid_t session = FlagProcess(flag);
  ASSERT_GT(session, 0) << flag;

  Json node;
  ASSERT_NO_FATAL_FAILURE(ExpectBusy(node));
  EXPECT_EQ(node["lastCall"]["failedCalls"], tries) << node;
  EXPECT_EQ(node["lastCall"]["code"], code) << node;
  EXPECT_NE(LineOf("03e70002.flo").find(", a session is running (03e70002.bsy)"), std::string::npos)
      << LineOf("03e70002.flo");

  // Killed in its session: the flag stays, naming a process that is gone.
  ASSERT_EQ(::kill(session, SIGKILL), 0);
  ::waitpid(calling, nullptr, 0);
  started_.pop_back();
  ASSERT_TRUE(WaitFor([&] { return ::kill(session, 0) != 0 && errno == ESRCH; }));
  ASSERT_EQ(Read("c/outb/03e70002.bsy"), flag);

  ASSERT_NO_FATAL_FAILURE(ExpectStale(session, "03e70002.flo", node));
  EXPECT_EQ(node["staleBusy"]["gone"], true) << node;
  EXPECT_EQ(LineOf("03e70002.flo").find("a session is running"), std::string::npos)
      << LineOf("03e70002.flo");
  // Nothing in the outbound was touched.
  EXPECT_EQ(Read("c/outb/03e70002.bsy"), flag);
}

/// A binkp frame: a command (M_NUL 0, M_ADR 1) and its text.
std::string BinkpCommand(int command, const std::string& text) {
  const std::size_t n = text.size() + 1;
  return std::string{static_cast<char>(0x80 | (n >> 8)), static_cast<char>(n & 0xFF),
                     static_cast<char>(command)} +
         text;
}

TEST_F(RealMailers, BinkdKilledInItsSessionLeavesAStaleFlagALiveSessionIsBusy) {
  if (std::system("command -v binkd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "binkd is not installed (Debian package binkd); the test with its busy "
                    "flags is skipped";
  int port = 0;
  const int listener = Listen(port);
  ASSERT_GE(listener, 0);
  // The peer: answers with its system and address, then says nothing more until it is ended.
  const pid_t peer = ::fork();
  if (peer == 0) {
    const int c = ::accept(listener, nullptr, nullptr);
    const std::string hello = BinkpCommand(0, "SYS peer") + BinkpCommand(1, "2:999/2@fidonet");
    if (c >= 0 && ::write(c, hello.data(), hello.size()) > 0) ::pause();
    ::_exit(0);
  }
  started_.push_back(peer);
  ::close(listener);
  const std::string d = root_ + "/binkd";
  fs::create_directories(d + "/inb");
  Write("binkd/binkd.cfg", "domain fidonet " + root_ + "/c/outb 2\naddress 2:999/1@fidonet\n"
                           "sysname t\nsysop t\nlocation t\nnodeinfo 9600,TCP,BINKP\n"
                           "inbound " + d + "/inb\ntemp-inbound " + d + "/inb\nlog " + d +
                           "/binkd.log\nconlog 0\nnode 2:999/2@fidonet 127.0.0.1:" +
                           std::to_string(port) + " -\n");
  Write("c/outb/03e70002.out", Packet({"20 Dec 26  08:00:00"}));
  Write("c/outb/03e70002.flo", "");  // a poll
  const pid_t binkd =
      Start({"/bin/sh", "-c", "exec binkd -p -c '" + d + "/binkd.cfg'"}, d + "/stderr");
  started_.push_back(binkd);
  ASSERT_TRUE(WaitFor([&] { return Exists("c/outb/03e70002.bsy"); })) << Read("binkd/binkd.log");
  const std::string flag = Read("c/outb/03e70002.bsy");
  const pid_t session = FlagProcess(flag);
  ASSERT_GT(session, 0) << flag;

  Json node;
  ASSERT_NO_FATAL_FAILURE(ExpectBusy(node));
  EXPECT_TRUE(node["lastCall"].is_null()) << node;  // binkd keeps no call status file

  ASSERT_EQ(::kill(session, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] {
    ::waitpid(binkd, nullptr, WNOHANG);
    return ::kill(session, 0) != 0 && errno == ESRCH;
  }));
  ASSERT_EQ(Read("c/outb/03e70002.bsy"), flag);
  ASSERT_NO_FATAL_FAILURE(ExpectStale(session, "03e70002.out", node));
  // binkd's call flag beside it is its own: quiet.
  EXPECT_EQ(Read("c/out/hold.rep").find("03e70002.csy"), std::string::npos);
}

}  // namespace
}  // namespace qln::e2e
