// The one rule for every file the run writes: streams and no file by their names, a FIFO of the
// user's written into without waiting for a reader, a link replaced and never followed, and
// anything else that is not a regular file left as it is.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dostemp.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

/// Makes what a file the run writes must never replace, as a hostile or careless user leaves it.
bool MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}

/// Writes text as a file of the run at dosPath: made, written, put in place.
int WriteWhole(DosFs& fs, const std::string& dosPath, std::string_view text) {
  DosFile f;
  int rc = DosCreateReplacing(fs, dosPath, f);
  if (rc == kOk) rc = DosWrite(f, text.data(), text.size());
  if (rc == kOk) return DosCommit(fs, f);
  DosDiscard(fs, f);
  return rc;
}

// A device, a socket, a directory and another user's FIFO are refused and stay what they were;
// a FIFO of the user's without a reader is refused at once; a link to a FIFO is replaced, the
// FIFO untouched.
TEST_F(DosFsTest, WhatIsNotARegularFileIsNeverReplaced) {
  ASSERT_TRUE(MakeSocket(Host("Net/qln.sock")));
  ASSERT_EQ(mkfifo(Host("Net/lonely.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Host("Net/theirs.fifo").c_str(), 0666), 0);
  stdfs::create_symlink("lonely.fifo", root_ / "Net/link.json");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Host("Net/theirs.fifo").c_str(), 65534, 65534), 0);
  }
  const bool device = mknod(Host("Net/zero.dev").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;

  struct Case {
    const char* dosPath;
    const char* relative;
    int error;
    bool run;
  } cases[] = {
      {"C:\\NET\\QLN.SOCK", "Net/qln.sock", kNotRegularFile, true},
      {"C:\\NET\\SUB.MSG", "Net/sub.msg", kAccessDenied, true},
      {"C:\\NET\\LONELY.FIFO", "Net/lonely.fifo", kNoReader, true},
      {"C:\\NET\\THEIRS.FIFO", "Net/theirs.fifo", kNotRegularFile, root},
      {"C:\\NET\\ZERO.DEV", "Net/zero.dev", kNotRegularFile, device},
  };
  for (const Case& c : cases) {
    if (!c.run) continue;
    struct stat before, after;
    ASSERT_EQ(lstat(Host(c.relative).c_str(), &before), 0);
    EXPECT_EQ(WriteWhole(fs_, c.dosPath, "{}\n"), c.error) << c.dosPath;
    ASSERT_EQ(lstat(Host(c.relative).c_str(), &after), 0) << c.dosPath;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.dosPath;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.dosPath;
  }
  if (!device) std::fprintf(stderr, "no device made here (mknod refused): that case skipped\n");

  ASSERT_EQ(WriteWhole(fs_, "C:\\NET\\LINK.JSON", "{}\n"), kOk);
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(root_ / "Net/link.json")));
  EXPECT_TRUE(stdfs::is_fifo(root_ / "Net/lonely.fifo"));
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

// A FIFO with a reader gets the whole file, in place: nothing is made beside it.
TEST_F(DosFsTest, AFifoWithAReaderIsWrittenInto) {
  ASSERT_EQ(mkfifo(Host("Net/feed").c_str(), 0600), 0);
  int reader = open(Host("Net/feed").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteWhole(fs_, "C:\\NET\\FEED", "{\"format\": 1}\n"), kOk);
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got - 1), 14);
  EXPECT_STREQ(got, "{\"format\": 1}\n");
  close(reader);
  EXPECT_TRUE(stdfs::is_fifo(root_ / "Net/feed"));
}

// "-" and /dev/stdout are standard output, /dev/stderr standard error: the stream gets the
// file, and nothing named so is made or replaced.
TEST_F(DosFsTest, TheNamesOfTheStreamsAreTheStreams) {
  stdfs::current_path(root_);  // where a file named "-" would be made
  for (const char* name : {"-", "/dev/stdout", "/dev/stderr"}) {
    const int stream = std::string(name) == "/dev/stderr" ? 2 : 1;
    fflush(nullptr);
    const int saved = dup(stream);
    const std::string capture = Host("Net/captured");
    int into = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    dup2(into, stream);
    close(into);
    const int rc = WriteWhole(fs_, name, "document\n");
    dup2(saved, stream);
    close(saved);
    EXPECT_EQ(rc, kOk) << name;
    EXPECT_EQ(Read("Net/captured"), "document\n") << name;
  }
  EXPECT_FALSE(stdfs::exists(root_ / "-"));
}

// An entry that takes the target's place between the making and the commit is looked at again:
// a socket put there just before the rename stays, the new file goes.
TEST_F(DosFsTest, WhatTookTheTargetsPlaceBeforeTheCommitIsNotReplaced) {
  Write("Net/qln.json", "old");
  struct Swap {
    std::string target;
    bool done = false;
  } swap{Host("Net/qln.json")};
  test_.stepContext = &swap;
  test_.step = [](DosCall call, std::string_view host, void* context) {
    Swap& s = *static_cast<Swap*>(context);
    if (call != DosCall::kRename || host != s.target || s.done) return;
    s.done = true;
    unlink(s.target.c_str());
    MakeSocket(s.target);
  };
  EXPECT_EQ(WriteWhole(fs_, "C:\\NET\\QLN.JSON", "new"), kNotRegularFile);
  test_.step = nullptr;
  EXPECT_TRUE(swap.done);
  EXPECT_TRUE(stdfs::is_socket(root_ / "Net/qln.json"));
}

// /dev/null is no file: written into nothing, and never replaced, not even by root. Run in a
// mount namespace of its own, where /dev is a scratch copy, so that a fault cannot reach the
// machine's /dev/null.
TEST(WriteTarget, DevNullIsNoFileEvenForRoot) {
  const std::filesystem::path scratch = test_support::MakeTempDir("devnull");
  ASSERT_FALSE(scratch.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: no namespace here; 1: the rule broken.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("tmpfs", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0) _exit(77);
    const std::string null = (scratch / "null").string();
    // The device itself where the host allows; else the machine's, bound onto a file here.
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      close(open(null.c_str(), O_WRONLY | O_CREAT, 0666));
      if (mount("/dev/null", null.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(77);
    }
    if (mount(scratch.c_str(), "/dev", nullptr, MS_MOVE, nullptr) != 0) _exit(77);
    DosFs fs;
    if (WriteWhole(fs, "/dev/null", "document\n") != kOk) _exit(1);
    struct stat st;
    if (lstat("/dev/null", &st) != 0 || !S_ISCHR(st.st_mode)) _exit(1);
    for (const auto& e : std::filesystem::directory_iterator("/dev"))
      if (e.path().filename() != "null") _exit(1);  // nothing made beside it
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  test_support::RemoveTree(scratch);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qln
