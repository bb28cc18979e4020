// The netmail scan in-process against directories that other programs share: case twins, links,
// entries that change while the scan runs, and attached files that must not be written.
#include "scan/scan.h"
#include "dosfs/dospath.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/read_ahead.h"
#include "report/run_state.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stored_message.h"

namespace qln {
namespace {

namespace fs = std::filesystem;

// One stored message to node toNode of net 280, from "Sysop", with the given attributes and
// subject.
std::string Message(std::uint16_t toNode, std::uint16_t attributes = 0x0100,
                    const std::string& subject = "") {
  test_support::StoredMessage m;
  m.to = "";
  m.subject = subject;
  m.toNode = toNode;
  m.attributes = attributes;
  m.fromNode = 0;
  m.fromNet = 0;
  return m.Bytes();
}

// Counts how often a text occurs in another.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Drive C: is the test's scratch directory; the netmail directory is C:\NET, attached files lie
// in C:\FILES; the run log is C:\RUN.REP.
class ScanTest : public test_support::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs::create_directories(dir_ / "net");
    fs::create_directories(dir_ / "files");
    qln::Run& r = *run_;
    r.settings.scan.netmailDir = "C:\\NET";
    r.settings.scan.attachSender = "SYSOP";
    // As many read-ahead threads as a run would have (QLN_THREADS=1 in the one-thread variant).
    const char* forced = std::getenv("QLN_THREADS");
    r.settings.scan.readAheadThreads = ReadAheadThreads(forced != nullptr ? forced : "");
    OpenTestLog();
  }

  // Scans; the number of directory listings the scan read from the host.
  std::uint64_t Scan() {
    DosFs& fs = run_->console.machine.fs;
    HostPath(fs, "C:\\NET\\");  // the drive's root read beforehand, as any path into it reads it
    const std::uint64_t before = fs.directoryReads;
    ScanNetmail(run_->console, run_->settings.scan, run_->tally);
    return fs.directoryReads - before;
  }

  // The bytes and files tallied for node toNode of 2:280, or -1 bytes when it has no entry.
  std::pair<std::int64_t, std::uint32_t> Tallied(std::uint16_t toNode) const {
    const HoldTable& t = run_->tally.hold;
    for (const HoldEntry& e : t.entry) {
      if (e.destination == NodeAddress{2, 280, toNode, 0}) return {e.bytes, e.files};
    }
    return {-1, 0};
  }
};

TEST_F(ScanTest, EachListedFileIsReadOnceByItsOwnNameAndLinksAreNoMessages) {
  Put("net/17.msg", Message(1));
  Put("net/17.MSG", Message(2));  // a case twin: a message of its own
  fs::create_directory(dir_ / "net/ABC.MSG");
  Put("net/abc.msg", Message(3));  // behind a directory of the same name in capitals
  Put("secret", "root:only:secret line");
  fs::permissions(dir_ / "secret", fs::perms::owner_read);
  fs::create_symlink(dir_ / "secret", dir_ / "net/5.msg");
  fs::create_symlink("/proc/self/mem", dir_ / "net/6.msg");
  fs::create_symlink("17.msg", dir_ / "net/7.msg");
  ASSERT_EQ(::mkfifo((dir_ / "net/8.msg").c_str(), 0644), 0);

  EXPECT_EQ(Scan(), 1u);
  const std::string log = Log();
  EXPECT_EQ(run_->tally.messageFilesFound, 3u);
  for (std::uint16_t node : {1, 2, 3}) EXPECT_EQ(Tallied(node).first, 0) << node;
  EXPECT_EQ(run_->tally.hold.entry.size(), 3u);
  EXPECT_EQ(Occurrences(log, " + Accessed C:\\NET\\17.MSG, result : 0\r\n"), 2);
  EXPECT_EQ(Occurrences(log, " + Accessed C:\\NET\\ABC.MSG, result : 0\r\n"), 1);
  for (const char* absent :
       {"Not reading", "\\5.MSG", "\\6.MSG", "\\7.MSG", "\\8.MSG", "secret"})
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
}

// Another program creates, renames and removes messages all through the scan: every miss is that
// one file missed, and the directory is read once however many go.
TEST_F(ScanTest, AChurningWriterCostsNoFurtherDirectoryReads) {
  constexpr int kMessages = 3000;
  for (int n = 1; n <= kMessages; ++n) Put("net/" + std::to_string(n) + ".msg", Message(1));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const fs::path net = dir_ / "net";
    for (int n = kMessages; n >= 1 && !stop; --n) {
      std::error_code ignored;
      fs::remove(net / (std::to_string(n) + ".msg"), ignored);
      std::ofstream(net / "new.tmp", std::ios::binary) << Message(2);
      fs::rename(net / "new.tmp", net / (std::to_string(kMessages + n) + ".MSG"), ignored);
    }
  });
  const std::uint64_t reads = Scan();
  stop = true;
  writer.join();
  EXPECT_EQ(reads, 1u);
  const std::string log = Log();
  EXPECT_EQ(static_cast<int>(run_->tally.messageFilesFound),
            Occurrences(log, " + Accessed ") + Occurrences(log, ", received error #2\r\n"));
}

// A listing that fails, at once or part way through while the messages already listed are being
// fetched, shows only its failure: no message counted, read in the log or shown.
TEST_F(ScanTest, AListingThatFailsPartWayShowsWhatOneFailingAtOnceDoes) {
  constexpr int kMessages = 3000;
  for (int n = 1; n <= kMessages; ++n) Put("net/" + std::to_string(n) + ".msg", Message(1));
  struct Case {
    DosCall call;
    int occurrence;
  };
  std::string firstLog, firstFailures;
  for (const Case& c : {Case{DosCall::kList, 1}, Case{DosCall::kListed, 1},
                        Case{DosCall::kListed, kMessages / 2}, Case{DosCall::kListed, kMessages}}) {
    if (!run_->console.log.open) OpenTestLog();
    const std::size_t logBefore = Read("run.rep").size();
    run_->tally = ScanTally();
    run_->console.failures.lines.clear();
    dosTest_.faults.clear();
    InjectFault(c.call, "net", c.occurrence, kAccessDenied);
    Scan();
    const std::string log = Log().substr(logBefore);
    SCOPED_TRACE(c.occurrence);
    EXPECT_EQ(run_->tally.messageFilesFound, 0u);
    EXPECT_TRUE(run_->tally.hold.entry.empty());
    EXPECT_EQ(run_->tally.netmailFailure.str().rfind("Error 5 reading C:\\NET\\ (", 0), 0u)
        << run_->tally.netmailFailure.str();
    EXPECT_EQ(log.find(" + Accessed "), std::string::npos);
    if (firstLog.empty()) {
      firstLog = log;
      firstFailures = run_->console.failures.lines;
      EXPECT_NE(firstLog.find(" x Error 5 reading C:\\NET\\"), std::string::npos) << firstLog;
    } else {
      EXPECT_EQ(log, firstLog);
      EXPECT_EQ(run_->console.failures.lines, firstFailures);
    }
  }
  // The same directory listed without a fault is every message.
  dosTest_.faults.clear();
  run_->tally = ScanTally();
  Scan();
  EXPECT_EQ(run_->tally.messageFilesFound, static_cast<std::uint32_t>(kMessages));
}

// Messages that arrive once the directory has been read, while the messages it listed are being
// read, wait for the next run: the scan counts what its one read of the directory listed.
TEST_F(ScanTest, MessagesArrivingAfterTheListingWaitForTheNextRun) {
  constexpr int kMessages = 200;
  for (int n = 1; n <= kMessages; ++n) Put("net/" + std::to_string(n) + ".msg", Message(1));
  struct Grow {
    fs::path net;
    std::mutex lock;
    int opens = 0;
  } grow{dir_ / "net", {}, 0};
  dosTest_.stepContext = &grow;
  // Each message is opened once, and only once all of them are listed can the last be opened:
  // then new messages arrive, to another node.
  dosTest_.step = [](DosCall call, std::string_view host, void* context) {
    auto& g = *static_cast<Grow*>(context);
    if (call != DosCall::kOpen || host.find("/net/") == std::string_view::npos) return;
    std::lock_guard<std::mutex> hold(g.lock);
    if (++g.opens != kMessages) return;
    for (int n = 1; n <= 20; ++n)
      std::ofstream(g.net / ("new" + std::to_string(n) + ".msg"), std::ios::binary) << Message(2);
  };
  EXPECT_EQ(Scan(), 1u);
  dosTest_.step = nullptr;
  EXPECT_EQ(grow.opens, kMessages);
  EXPECT_EQ(run_->tally.messageFilesFound, static_cast<std::uint32_t>(kMessages));
  EXPECT_EQ(Tallied(2).first, -1);
  EXPECT_EQ(Log().find("NEW1.MSG"), std::string::npos);

  // The next run counts them.
  run_->tally = ScanTally();
  Scan();
  EXPECT_EQ(run_->tally.messageFilesFound, static_cast<std::uint32_t>(kMessages + 20));
  EXPECT_EQ(Tallied(2).first, 0);
}

// A netmail folder whose host path is longer than the host allows cannot be read: that is the
// run's error, not an empty folder (which a missing one still is).
TEST_F(ScanTest, AFolderPathLongerThanTheHostAllowsIsAnError) {
  // Drive C: a folder just short of the host's limit, so that its NET is just beyond it.
  std::string deep = dir_.string();
  while (deep.size() + 201 < PATH_MAX - 3) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(PATH_MAX - 3 - deep.size() - 1, 'e');
  fs::create_directories(deep);
  SetDrive('C', deep);
  int top = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(top, 0);
  ASSERT_EQ(mkdirat(top, "NET", 0755), 0);
  Scan();
  unlinkat(top, "NET", AT_REMOVEDIR);
  close(top);
  EXPECT_EQ(run_->tally.netmailFailure.str(),
            "Error 3 reading C:\\NET\\ (Vexlor Runtime Error #3)");
  EXPECT_EQ(run_->console.failures.lines, "qln: C:\\NET\\: Vexlor Runtime Error #3\n");
  EXPECT_NE(Log().find(" x Error 3 reading C:\\NET\\"), std::string::npos);

  run_->settings.scan.netmailDir = "C:\\NOPE";
  run_->tally.netmailFailure = Text();
  ScanNetmail(run_->console, run_->settings.scan, run_->tally);
  EXPECT_EQ(run_->tally.netmailFailure.str(), "");
}

TEST_F(ScanTest, AttachedFilesAreOnlyReadAndAFileNoOneMayWriteIsNotCounted) {
  Put("files/rw.zip", std::string(10, 'w'));
  Put("files/ro.zip", std::string(20, 'r'));
  fs::permissions(dir_ / "files/ro.zip", fs::perms::owner_read | fs::perms::group_read |
                                             fs::perms::others_read);
  Put("net/1.msg", Message(1, 0x0110, "C:\\FILES\\RW.ZIP C:\\FILES\\RO.ZIP"));

  // Nothing may even look as if written: a watcher of the file area sees no write.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (dir_ / "files").c_str(),
                              IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB),
            0);
  Scan();
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "a write event on an attached file";
  close(watch);

  // Whoever runs the program (root included), the file no one may write is not counted.
  EXPECT_EQ(Tallied(1), (std::pair<std::int64_t, std::uint32_t>{10, 1}));
  const std::string log = Log();
  EXPECT_NE(log.find(" * C:\\FILES\\RW.ZIP found, size = 10\r\n"), std::string::npos);
  EXPECT_NE(log.find(" - 1.MSG - Unable to access C:\\FILES\\RO.ZIP ("), std::string::npos);
}

// A run is a snapshot: a file that many messages attach counts alike for each of them, even when
// a later look at it would have found otherwise (here: every look from the second on is refused),
// whichever threads fetched the messages.
TEST_F(ScanTest, AFileManyMessagesAttachCountsAlikeForEach) {
  constexpr std::uint16_t kMessages = 400;
  Put("files/shared.zip", std::string(5, 's'));
  for (std::uint16_t n = 1; n <= kMessages; ++n)
    Put("net/" + std::to_string(n) + ".msg", Message(n, 0x0110, "C:\\FILES\\SHARED.ZIP"));
  struct Looks {
    DosTestMode* test;
    std::atomic<int> count{0};
  } looks{&dosTest_};
  dosTest_.stepContext = &looks;
  dosTest_.step = [](DosCall call, std::string_view host, void* context) {
    auto& l = *static_cast<Looks*>(context);
    if (call != DosCall::kOpen || host.find("shared.zip") == std::string_view::npos) return;
    if (++l.count == 2) {
      std::lock_guard<std::mutex> hold(l.test->lock);
      l.test->faults.push_back({DosCall::kOpen, "shared.zip", 0, kAccessDenied});
    }
  };
  Scan();

  const auto first = Tallied(1);
  EXPECT_TRUE(first == (std::pair<std::int64_t, std::uint32_t>{5, 1}) ||
              first == (std::pair<std::int64_t, std::uint32_t>{0, 0}))
      << first.first;
  for (std::uint16_t n = 2; n <= kMessages; ++n) EXPECT_EQ(Tallied(n), first) << n;
  // With one thread the first look is the only one, and it found the file.
  if (run_->settings.scan.readAheadThreads == 1) {
    EXPECT_EQ(first.second, 1u);
    EXPECT_EQ(looks.count.load(), 1);
  }
}

// A file on read-only media is counted: the mailer can send it. The media is a read-only bind
// mount in a mount namespace of a child process, so that nothing of it outlives the test.
TEST_F(ScanTest, AnAttachedFileOnReadOnlyMediaIsCounted) {
  Put("media/src/big.zip", std::string(30, 'b'));
  fs::create_directories(dir_ / "files/ro");
  Put("net/1.msg", Message(1, 0x0110, "C:\\FILES\\RO\\BIG.ZIP"));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    const std::string target = (dir_ / "files/ro").string();
    char verdict = 's';  // skipped: no mount namespace or bind mount here
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount((dir_ / "media/src").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      int probe = open((target + "/big.zip").c_str(), O_RDWR);
      bool readOnly = probe < 0 && errno == EROFS;
      if (probe >= 0) close(probe);
      ScanNetmail(run_->console, run_->settings.scan, run_->tally);
      verdict = !readOnly ? 'w' : Tallied(1) == std::pair<std::int64_t, std::uint32_t>{30, 1}
                                      ? 'y' : 'n';
    }
    ssize_t ignored = write(pipeFds[1], &verdict, 1);
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  char verdict = '?';
  ASSERT_EQ(read(pipeFds[0], &verdict, 1), 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (verdict == 's') GTEST_SKIP() << "no read-only bind mount can be made here (needs root)";
  EXPECT_NE(verdict, 'w') << "the bind mount was writable";
  EXPECT_EQ(verdict, 'y') << "the file on read-only media was not counted";
}

}  // namespace
}  // namespace qln
