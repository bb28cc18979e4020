// The outbound scan within a run: what adds to the table and what does not, and an outbound that
// is there but cannot be read.
#include "scan/outbound.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/stamp.h"
#include "report/run_state.h"
#include "scan/file_box.h"
#include "tests/support/packet_encode.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

namespace fs = std::filesystem;

// Drive C: is the scratch directory; the outbound is C:\OUTB of zone 2, own address 2:280/5;
// the run log is C:\RUN.REP.
class OutboundTest : public test_support::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    qln::Run& r = *run_;
    r.settings.scan.outbounds = {OutboundSetting{"C:\\OUTB", 0}};
    r.settings.scan.own = NodeAddress{2, 280, 5, 0};
    OpenTestLog();
  }

  /// The table entry of a destination, or nullptr.
  const HoldEntry* Entry(const NodeAddress& a) const {
    for (const HoldEntry& e : run_->tally.hold.entry)
      if (e.destination == a) return &e;
    return nullptr;
  }
};

std::string PacketOf(int messages) {
  std::string p = PacketHeaderBytes({2, 280, 5, 0}, {2, 280, 10, 0});
  for (int i = 0; i < messages; ++i)
    AppendPackedMessage(p, {280, 5, 280, 10, 0, "03 Jul 93  10:00:00", "A", "B", "S", "T"});
  ClosePacket(p);
  return p;
}

TEST_F(OutboundTest, WhatAddsAndWhatDoesNot) {
  Put("files/a.zip", std::string(10, 'a'));
  Put("outb/0118000a.out", PacketOf(0));                          // no messages: nothing waits
  Put("outb/0118000b.flo", "~C:\\FILES\\A.ZIP\r\n!x\r\n\r\n");    // nothing left to send
  Put("outb/0118000b.flo.tmp", "C:\\FILES\\A.ZIP\r\n");           // not a flow file's name
  Put("outb/0118000c.req", "FILES\r\n");                          // a request is not mail
  Put("outb/03e7000c.hut", PacketOf(1));                          // point net: 2:280/5.12
  Put("outb/0118000d.pnt/00010000.hlo", "C:\\FILES\\A.ZIP\r\n");  // no 16-bit point
  Put("outb/0118000d.pnt/00000007.hlo", "C:\\FILES\\A.ZIP\r\n");
  fs::create_symlink(dir_ / "outb" / "0118000d.pnt" / "00000007.hlo",
                     dir_ / "outb" / "0118000e.flo");  // a link: left alone
  run_->settings.scan.pointNet = 999;

  ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);

  EXPECT_EQ(Entry({2, 280, 10, 0}), nullptr);
  EXPECT_EQ(Entry({2, 280, 11, 0}), nullptr);
  EXPECT_EQ(Entry({2, 280, 12, 0}), nullptr);
  EXPECT_EQ(Entry({2, 280, 14, 0}), nullptr);
  const HoldEntry* point = Entry({2, 280, 5, 12});
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->oldestStamp, PackMessageDate("03 Jul 93  10:00:00"));
  EXPECT_EQ(point->bytes, 0);
  const HoldEntry* seven = Entry({2, 280, 13, 7});
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->bytes, 10);
  EXPECT_EQ(seven->files, 1u);
  EXPECT_EQ(run_->tally.hold.entry.size(), 2u);

  std::string log = Log();
  // clang-format off
  for (const char* line :
       {" | 0118000a.out normal packet for 2:280/10.0: no messages\r\n",
        " | 0118000b.flo normal flow file for 2:280/11.0: nothing to send, 2 lines sent or "
        "skipped\r\n",
        " * C:\\OUTB\\0118000b.flo.tmp left alone: no mail file\r\n",
        " * C:\\OUTB\\0118000d.pnt\\00010000.hlo left alone: no mail file\r\n",
        " * C:\\OUTB\\0118000e.flo left alone: no mail file\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // clang-format on
  EXPECT_EQ(log.find("0118000c.req"), std::string::npos);
}

// A host path, with or without its closing "/", and a bare relative name: the zones' directories
// are found beside it and the log joins names as the path is written.
TEST_F(OutboundTest, HostAndRelativePaths) {
  Put("work/files/a.zip", std::string(3, 'a'));
  Put("work/outb/0118000a.flo", "files/a.zip\n");
  Put("work/OUTB.001/0064000b.FLO", "files/a.zip\n");
  const std::string host = (dir_ / "work" / "outb").string();
  struct Case {
    std::string outbound;
    std::string own, other;  // the two flow files' paths as logged
  };
  const Case cases[] = {
      {host, host + "/0118000a.flo", (dir_ / "work").string() + "/OUTB.001/0064000b.FLO"},
      {host + "/", host + "/0118000a.flo", (dir_ / "work").string() + "/OUTB.001/0064000b.FLO"},
      {"outb", "outb\\0118000a.flo", "OUTB.001\\0064000b.FLO"},
  };
  fs::current_path(dir_ / "work");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outbound);
    run_->tally.hold = HoldTable{};
    run_->settings.scan.outbounds = {OutboundSetting{c.outbound, 0}};
    ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
    ASSERT_NE(Entry({2, 280, 10, 0}), nullptr);
    EXPECT_EQ(Entry({2, 280, 10, 0})->bytes, 3);
    ASSERT_NE(Entry({1, 100, 11, 0}), nullptr);
    EXPECT_EQ(Entry({1, 100, 11, 0})->bytes, 3);
  }
  std::string log = Log();
  for (const Case& c : cases) {
    EXPECT_NE(log.find(" + Accessed " + c.own + ", result : 0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" + Accessed " + c.other + ", result : 0\r\n"), std::string::npos) << log;
  }
}

// An outbound large enough to be read ahead on worker threads reports, logs and tallies what a
// run on one thread does: packets and flow files in the scan's order, with a point directory and
// a session flag between them.
TEST_F(OutboundTest, ReadAheadOnAnyNumberOfThreadsDoesWhatOneThreadDoes) {
  Put("files/a.zip", std::string(10, 'a'));
  Put("files/ro.zip", std::string(20, 'r'));
  chmod((dir_ / "files" / "ro.zip").c_str(), 0444);
  const char* lines[] = {"C:\\FILES\\A.ZIP\r\n", "C:\\FILES\\RO.ZIP\r\n",
                         "^C:\\FILES\\NONE.ZIP\r\n", "~C:\\FILES\\A.ZIP\r\n"};
  for (int n = 1; n <= 60; ++n) {
    char base[9];
    std::snprintf(base, sizeof base, "0118%04x", n);
    Put("outb/" + std::string(base) + (n % 2 == 0 ? ".out" : ".hut"),
        n % 9 == 0 ? std::string("garbage") : PacketOf(n % 3));
    Put("outb/" + std::string(base) + ".flo", std::string(lines[n % 4]) + lines[(n + 1) % 4]);
    if (n % 20 == 0) Put("outb/" + std::string(base) + ".pnt/00000001.hlo", lines[0]);
    if (n % 25 == 0) Put("outb/" + std::string(base) + ".bsy", "");
  }
  using Tally = std::vector<
      std::tuple<std::uint16_t, std::uint16_t, std::uint32_t, std::int64_t, std::uint32_t>>;
  auto tally = [this] {
    Tally t;
    for (const HoldEntry& e : run_->tally.hold.entry) {
      t.emplace_back(e.destination.node, e.destination.point, e.oldestStamp, e.bytes, e.files);
    }
    return t;
  };
  run_->settings.scan.readAheadThreads = 1;
  ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
  const std::string one = Log();
  const Tally oneTally = tally();
  const std::string twenty = " | 01180014.flo normal flow file for 2:280/20.0: 1 of 2 files found";
  EXPECT_NE(one.find(twenty + ", 10 bytes, queued "), std::string::npos) << one;
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    run_->tally.hold = HoldTable{};
    OpenTestLog();
    run_->settings.scan.readAheadThreads = threads;
    ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
    EXPECT_EQ(Log(), one);
    EXPECT_EQ(tally(), oneTally);
  }
}

// An outbound whose host path is longer than the host allows is there but cannot be read: the
// run's error, as an unreadable netmail directory is; a missing one is only logged.
TEST_F(OutboundTest, AnOutboundThatCannotBeReadIsTheRunsError) {
  std::string deep = dir_.string();
  while (deep.size() + 201 < PATH_MAX - 3) deep += "/" + std::string(200, 'd');
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O3 sees an overlapping copy in "/" + a temporary string, which cannot overlap
// (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  deep += "/" + std::string(PATH_MAX - 3 - deep.size() - 1, 'e');
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  fs::create_directories(deep);
  SetDrive('Q', deep);
  int top = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(top, 0);
  ASSERT_EQ(mkdirat(top, "OUTB", 0755), 0);
  run_->settings.scan.outbounds = {OutboundSetting{"Q:\\OUTB", 0}};
  ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
  unlinkat(top, "OUTB", AT_REMOVEDIR);
  close(top);
  EXPECT_EQ(run_->console.failures.lines, "qln: Q:\\OUTB: Vexlor Runtime Error #3\n");

  run_->console.failures = Failures{};
  run_->settings.scan.outbounds = {OutboundSetting{"C:\\NOPE", 0}};
  ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
  EXPECT_EQ(run_->console.failures.lines,
            "qln: C:\\NOPE: Vexlor Runtime Error #3 (an outbound directory that is not there)\n");
  std::string log = Log();
  EXPECT_NE(log.find(" x Error 3 reading Q:\\OUTB (Vexlor Runtime Error #3)\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" x C:\\NOPE not found\r\n"), std::string::npos) << log;
}

// A box of many files is looked at ahead on worker threads: every file once, in the box's order,
// its bytes and files on its address's row, a file that cannot be looked at not counted; an
// unreadable box is the run's failure.
TEST_F(OutboundTest, ABoxOfManyFilesIsLookedAtAhead) {
  std::int64_t bytes = 0;
  for (int f = 1; f <= 40; ++f) {
    Put("boxes/2.280.10.0.c/f" + std::to_string(100 + f) + ".zip", std::string(f, 'f'));
    if (f != 20) bytes += f;
  }
  fs::create_directories(dir_ / "boxes" / "2.280.11.0");
  InjectFault(DosCall::kOpen, "f120.zip", 1, kAccessDenied);
  InjectFault(DosCall::kList, "2.280.11.0", 1, kAccessDenied);
  run_->settings.scan.outbounds.clear();
  run_->settings.scan.fileBoxDirs = {"C:\\BOXES"};
  run_->settings.scan.readAheadThreads = 4;
  ScanFileBoxes(run_->console, run_->settings.scan, run_->tally.hold);

  const HoldEntry* box = Entry({2, 280, 10, 0});
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->bytes, bytes);
  EXPECT_EQ(box->files, 39u);
  EXPECT_EQ(box->sources, kFromFileBox);
  EXPECT_EQ(box->flavours, kFlavourCrash);
  const std::string log = Log();
  std::size_t at = 0;
  for (int f = 1; f <= 40; ++f) {
    const std::string path = "C:\\BOXES\\2.280.10.0.c\\f" + std::to_string(100 + f) + ".zip";
    const std::string line =
        f == 20 ? " - 2.280.10.0.c - Unable to access " + path + " (Vexlor Runtime Error #5)"
                : " * " + path + " found, size = " + std::to_string(f);
    at = log.find(line + "\r\n", at);
    ASSERT_NE(at, std::string::npos) << line << log;
  }
  EXPECT_NE(log.find(" x Error 5 reading C:\\BOXES\\2.280.11.0 (Vexlor Runtime Error #5)"),
            std::string::npos)
      << log;
  EXPECT_EQ(run_->console.failures.count, 1u);
}

// A box directory that a line names and that is not there is most often a typo in that line: the
// run's failure as well as its log line, as for an outbound. A FileBoxes directory's own boxes are
// what its listing found.
TEST_F(OutboundTest, ABoxDirectoryThatIsNotThereIsTheRunsFailure) {
  fs::create_directories(dir_ / "boxes");
  run_->settings.scan.outbounds.clear();
  run_->settings.scan.fileBoxDirs = {"C:\\BOXES", "C:\\NOBOXES"};
  run_->settings.scan.fileBoxes = {FileBoxSetting{{2, 280, 10, 0}, "C:\\NOBOX"}};
  ScanFileBoxes(run_->console, run_->settings.scan, run_->tally.hold);
  EXPECT_EQ(run_->console.failures.lines,
            "qln: C:\\NOBOXES: Vexlor Runtime Error #3 (a file boxes directory that is not "
            "there)\n"
            "qln: C:\\NOBOX: Vexlor Runtime Error #3 (a file box that is not there)\n");
  const std::string log = Log();
  EXPECT_NE(log.find(" x C:\\NOBOXES not found\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" x C:\\NOBOX not found\r\n"), std::string::npos) << log;
}

/// The test's step at a host call: at the listing of a directory whose host path ends in target
/// (after its parent was listed), that directory is swapped for a link to elsewhere.
struct SwapForLink {
  std::string target, elsewhere;
  int swaps = 0;
};
void SwapAtListing(DosCall call, std::string_view host, void* context) {
  SwapForLink& s = *static_cast<SwapForLink*>(context);
  if (call != DosCall::kList || host.size() < s.target.size() ||
      host.substr(host.size() - s.target.size()) != s.target)
    return;
  const std::string path(host);
  fs::remove_all(path);
  fs::create_directory_symlink(s.elsewhere, path);
  ++s.swaps;
}

// A box, a zone's directory and a point directory swapped for a link to a root-only folder
// between the listing of their parent and their own reading: left alone with a log line, never
// read through the link (nothing of the folder reaches the log or the table).
TEST_F(OutboundTest, ADirectorySwappedForALinkAfterItsListingIsLeftAlone) {
  Put("secret/id_ed25519", std::string(1111, 'k'));
  Put("secret/0118000a.flo", "C:\\SECRET\\ID_ED25519\r\n");
  Put("secret/00000001.flo", "C:\\SECRET\\ID_ED25519\r\n");
  Put("outb/0118000b.out", PacketOf(1));
  Put("outb.003/0118000a.out", PacketOf(1));
  Put("outb/0118000c.pnt/00000001.out", PacketOf(1));
  Put("boxes/2.280.10.0/f.zip", "f");
  run_->settings.scan.fileBoxDirs = {"C:\\BOXES"};
  struct Case {
    const char* label;
    const char* target;
    const char* said;
    NodeAddress unread;  ///< whose files the swapped directory held
  } cases[] = {
      {"a file box",
       "/boxes/2.280.10.0",
       " * C:\\BOXES\\2.280.10.0 left alone: no file box",
       {2, 280, 10, 0}},
      {"a zone's directory",
       "/outb.003",
       " * C:\\outb.003 left alone: not a directory",
       {3, 280, 10, 0}},
      {"a point directory",
       "/outb/0118000c.pnt",
       " * C:\\OUTB\\0118000c.pnt left alone: not a directory",
       {2, 280, 12, 1}},
  };
  SwapForLink swap;
  swap.elsewhere = (dir_ / "secret").string();
  dosTest_.step = SwapAtListing;
  dosTest_.stepContext = &swap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    swap.target = c.target;
    swap.swaps = 0;
    run_->tally.hold = HoldTable{};
    ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
    ScanFileBoxes(run_->console, run_->settings.scan, run_->tally.hold);
    EXPECT_EQ(swap.swaps, 1);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string(c.said) + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ID_ED25519"), std::string::npos) << log;
    EXPECT_EQ(log.find("id_ed25519"), std::string::npos) << log;
    EXPECT_EQ(log.find("1111"), std::string::npos) << log;
    EXPECT_EQ(Entry(c.unread), nullptr);
    EXPECT_EQ(Entry({2, 280, 1, 0}), nullptr);   // what the folder's flow files would give
    EXPECT_NE(Entry({2, 280, 11, 0}), nullptr);  // the outbound itself is read
    OpenTestLog();
  }
  dosTest_.step = nullptr;
}

// One directory reached twice (a second Outbound line through a link, a FileBox line for a box of
// a FileBoxes directory through a link) is read once: its node counted once, " x ... already
// read" for the second.
TEST_F(OutboundTest, ADirectoryReachedTwiceIsReadOnce) {
  Put("files/a.zip", std::string(1000, 'a'));
  Put("outb/0118000a.flo", "C:\\FILES\\A.ZIP\r\n");
  fs::create_directory_symlink(dir_ / "outb", dir_ / "other");
  Put("boxes/2.280.11.0/b.zip", std::string(500, 'b'));
  fs::create_directory_symlink(dir_ / "boxes" / "2.280.11.0", dir_ / "box11");
  run_->settings.scan.outbounds = {OutboundSetting{"C:\\OUTB", 0}, OutboundSetting{"C:\\OTHER", 2}};
  run_->settings.scan.fileBoxDirs = {"C:\\BOXES"};
  run_->settings.scan.fileBoxes = {FileBoxSetting{{2, 280, 11, 0}, "C:\\BOX11"}};
  ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
  ScanFileBoxes(run_->console, run_->settings.scan, run_->tally.hold);
  const HoldEntry* ten = Entry({2, 280, 10, 0});
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->bytes, 1000);
  EXPECT_EQ(ten->files, 1u);
  const HoldEntry* eleven = Entry({2, 280, 11, 0});
  ASSERT_NE(eleven, nullptr);
  EXPECT_EQ(eleven->bytes, 500);
  EXPECT_EQ(eleven->files, 1u);
  const std::string log = Log();
  EXPECT_NE(log.find(" x C:\\OTHER already read\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" x C:\\BOX11 already read\r\n"), std::string::npos) << log;
}

// The same through a bind mount (in a mount namespace of its own; skipped where there is none):
// the second outbound is the same directory by device and inode.
TEST_F(OutboundTest, AnOutboundBoundAgainIsReadOnce) {
  Put("files/a.zip", std::string(1000, 'a'));
  Put("outb/0118000a.flo", "C:\\FILES\\A.ZIP\r\n");
  fs::create_directories(dir_ / "bound");
  run_->settings.scan.outbounds = {OutboundSetting{"C:\\OUTB", 0}, OutboundSetting{"C:\\BOUND", 2}};
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: no mount namespace here; 1: read twice.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount((dir_ / "outb").c_str(), (dir_ / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    ScanOutbound(run_->console, run_->settings.scan, run_->tally.hold, run_->tally.stuck);
    const HoldEntry* ten = Entry({2, 280, 10, 0});
    const std::string log = Log();
    _exit(ten != nullptr && ten->bytes == 1000 && ten->files == 1 &&
                  log.find(" x C:\\BOUND already read\r\n") != std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the bound outbound was read twice";
}

}  // namespace
}  // namespace qln
