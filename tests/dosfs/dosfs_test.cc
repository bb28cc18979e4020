// The DOS file layer on a temporary tree with mixed-case names.
#include "dosfs/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qln {
namespace {

namespace stdfs = std::filesystem;

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A temporary tree that drive C: stands for:
//   Net/7.MSG 8.msg 9.Msg Ab.txt AB.txt ab.txt readme.txt .hidden.msg
//   Net/sub.msg/ (a directory)  Net/fifo.msg (a FIFO)  Net/link.msg -> 8.msg  Net/broken.msg -> gone
class DosFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path;
    ASSERT_FALSE(root_.empty());
    stdfs::create_directory(root_ / "Net");
    for (const char* name : {"7.MSG", "8.msg", "9.Msg", "Ab.txt", "AB.txt", "ab.txt", "readme.txt",
                             ".hidden.msg"}) {
      Write("Net/" + std::string(name), name);
    }
    stdfs::create_directory(root_ / "Net/sub.msg");
    ASSERT_EQ(mkfifo((root_ / "Net/fifo.msg").c_str(), 0644), 0);
    stdfs::create_symlink("8.msg", root_ / "Net/link.msg");
    stdfs::create_symlink("gone", root_ / "Net/broken.msg");
    setenv("QLN_DRIVE_C", root_.c_str(), 1);
    cwd_ = stdfs::current_path();
  }
  void TearDown() override {
    stdfs::current_path(cwd_);
    unsetenv("QLN_DRIVE_C");
  }

  void Write(const std::string& relative, const std::string& content) {
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Host(const std::string& relative) { return (root_ / relative).string(); }

  // Writes content through the layer's create, as the program does.
  void Create(const std::string& dosPath, const std::string& content) {
    DosFile f;
    ASSERT_EQ(DosCreate(fs_, dosPath, f), kOk) << dosPath;
    ASSERT_EQ(DosWrite(f, content.data(), content.size()), kOk);
    ASSERT_EQ(DosClose(f), kOk);
  }

  // The open error as a reading program sees it, file closed again.
  int OpenResult(const std::string& dosPath) {
    DosFile f;
    int rc = DosOpen(fs_, dosPath, false, f);
    if (rc == kOk) {
      EXPECT_EQ(DosClose(f), kOk);
    }
    return rc;
  }

  test_support::TempDir tmp_{"dosfs"};  ///< removed after the test, whatever it holds
  stdfs::path root_;                    ///< its path, drive C:
  stdfs::path cwd_;
  DosFs fs_;
};

TEST_F(DosFsTest, MapsDosPathsToExistingHostNames) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\NET\\7.MSG", Host("Net/7.MSG")},
      {"c:/net//8.MSG", Host("Net/8.msg")},       // either separator, empty parts collapse
      {"C:\\\\Net\\\\9.MSG\\", Host("Net/9.Msg")},
      {"C:\\NET\\AB.TXT", Host("Net/AB.txt")},   // exact spelling wins
      {"C:\\NET\\ab.txt", Host("Net/ab.txt")},
      {"C:\\NET\\aB.TXT", Host("Net/AB.txt")},   // else the first variant in byte order
      {"C:\\NET\\SUB.MSG\\..\\7.msg", Host("Net/7.MSG")},
      {"C:\\..\\..\\NET\\7.MSG", Host("Net/7.MSG")},  // ".." never leaves the drive
      {"C:\\NET\\NEW.MSG", Host("Net/NEW.MSG")},  // a missing name stays as given
      {"C:\\NOPE\\X\\Y", Host("NOPE/X/Y")},
      {"C:", root_.string()},
      {"C:\\", root_.string()},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(fs_, c.dos), c.host) << c.dos;
}

TEST_F(DosFsTest, DrivesAndRelativePaths) {
  unsetenv("QLN_DRIVE_Q");
  EXPECT_EQ(HostPath(fs_, "Q:\\"), "/");
  EXPECT_EQ(HostPath(fs_, "\\"), "/");
  setenv("QLN_DRIVE_Q", (root_.string() + "/Net/").c_str(), 1);
  EXPECT_EQ(HostPath(fs_, "q:\\7.msg"), Host("Net/7.MSG"));
  unsetenv("QLN_DRIVE_Q");

  stdfs::current_path(root_);
  EXPECT_EQ(HostPath(fs_, "NET\\8.MSG"), Host("Net/8.msg"));
  EXPECT_EQ(HostPath(fs_, ".\\net\\..\\NET\\9.MSG"), Host("Net/9.Msg"));
  EXPECT_EQ(OpenResult("net/readme.TXT"), kOk);
}

TEST_F(DosFsTest, CreatesNewFilesInLowerCaseAndReplacesExistingOnesInPlace) {
  Create("C:\\NET\\5.MSG", "five");
  Create("C:\\NET\\HOLD.ASC", "hold");
  EXPECT_EQ(Read("Net/5.msg"), "five");
  EXPECT_EQ(Read("Net/hold.asc"), "hold");
  EXPECT_FALSE(stdfs::exists(root_ / "Net/5.MSG"));

  Create("C:\\NET\\7.msg", "new seven");  // 7.MSG exists in upper case
  EXPECT_EQ(Read("Net/7.MSG"), "new seven");
  EXPECT_FALSE(stdfs::exists(root_ / "Net/7.msg"));

  // The created file is found at once under its DOS name, and reads back through the layer.
  DosFile f;
  ASSERT_EQ(DosOpen(fs_, "C:\\NET\\5.MSG", false, f), kOk);
  EXPECT_EQ(f.hostPath, Host("Net/5.msg"));
  char buffer[16];
  std::size_t got = 0;
  ASSERT_EQ(DosRead(f, buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(std::string(buffer, got), "five");
  std::int64_t size = 0;
  ASSERT_EQ(DosFileSize(f, size), kOk);
  EXPECT_EQ(size, 4);
  ASSERT_EQ(DosClose(f), kOk);
  EXPECT_EQ(DosClose(f), kInvalidHandle);

  // The size of a file opened for sizing follows what is written through it.
  ASSERT_EQ(DosOpenRegular(fs_, "C:\\NET\\5.MSG", true, f), kOk);
  ASSERT_EQ(DosFileSize(f, size), kOk);
  EXPECT_EQ(size, 4);
  ASSERT_EQ(DosWrite(f, "5", 1), kOk);
  ASSERT_EQ(DosWrite(f, "5555", 4), kOk);
  ASSERT_EQ(DosFileSize(f, size), kOk);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(DosClose(f), kOk);
}

// A message written under a temporary name and given its number: never over any entry of that
// name in any case, nor one made behind the layer's back; a refused file keeps its temporary
// name for the next number.
TEST_F(DosFsTest, PublishingNeverReplacesAnEntryOfThatNameInAnyCase) {
  DosFile f;
  ASSERT_EQ(DosCreateTemporary(fs_, "C:\\NET", f), kOk);
  const std::string temporary = f.hostPath;
  const std::string name = stdfs::path(temporary).filename().string();
  EXPECT_EQ(name.rfind(".qln-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  std::vector<std::string> listed;
  ASSERT_EQ(DosListFiles(fs_, "C:\\NET\\", "*.MSG", listed), kOk);
  for (const std::string& n : listed) EXPECT_NE(n, name);
  ASSERT_EQ(DosWrite(f, "whole", 5), kOk);

  Write("Net/10.Msg", "made elsewhere");  // behind the layer's back
  for (const char* taken : {"C:\\NET\\7.msg", "C:\\NET\\LINK.MSG", "C:\\NET\\BROKEN.MSG",
                            "C:\\NET\\SUB.MSG", "C:\\NET\\10.MSG"}) {
    EXPECT_EQ(DosPublish(fs_, f, taken), kFileExists) << taken;
    EXPECT_TRUE(stdfs::exists(temporary)) << taken;
  }
  EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
  EXPECT_EQ(Read("Net/10.Msg"), "made elsewhere");
  EXPECT_FALSE(stdfs::exists(root_ / "Net/gone"));

  ASSERT_EQ(DosPublish(fs_, f, "C:\\NET\\6.MSG"), kOk);
  EXPECT_EQ(f.hostPath, Host("Net/6.msg"));
  EXPECT_EQ(Read("Net/6.msg"), "whole");
  EXPECT_FALSE(stdfs::exists(temporary));
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\6.MSG"), kOk);
  EXPECT_EQ(DosCreateTemporary(fs_, "C:\\NOPE", f), kPathNotFound);
}

// A file that replaces another is written beside it and renamed over it at the commit: the old
// file stays whole until then, a link in its place is replaced and never followed, a discarded
// file leaves the old one as it was.
TEST_F(DosFsTest, AReplacingFileTakesTheTargetsPlaceOnlyAtTheCommit) {
  Write("victim.txt", "keep me");
  stdfs::create_symlink(Host("victim.txt"), root_ / "Net/hold.asc");
  Write("Net/HOLD.ANS", "old report");
  stdfs::permissions(root_ / "Net/HOLD.ANS", stdfs::perms(0640));

  DosFile asc, ans, rep;
  ASSERT_EQ(DosCreateReplacing(fs_, "C:\\NET\\HOLD.ASC", asc), kOk);
  ASSERT_EQ(DosCreateReplacing(fs_, "C:\\NET\\hold.ans", ans), kOk);
  ASSERT_EQ(DosCreateReplacing(fs_, "C:\\NET\\HOLD.REP", rep), kOk);
  DosBufferWrites(ans);
  for (DosFile* f : {&asc, &ans, &rep}) ASSERT_EQ(DosWrite(*f, "new", 3), kOk);
  ASSERT_EQ(DosFlush(ans), kOk);
  EXPECT_EQ(Read("Net/HOLD.ANS"), "old report");

  ASSERT_EQ(DosCommit(fs_, asc), kOk);
  EXPECT_FALSE(stdfs::is_symlink(root_ / "Net/hold.asc"));
  EXPECT_EQ(Read("Net/hold.asc"), "new");
  EXPECT_EQ(Read("victim.txt"), "keep me");
  ASSERT_EQ(DosCommit(fs_, ans), kOk);
  EXPECT_EQ(Read("Net/HOLD.ANS"), "new");  // the existing name, whatever its case
  EXPECT_EQ(stdfs::status(root_ / "Net/HOLD.ANS").permissions(), stdfs::perms(0640));
  EXPECT_FALSE(stdfs::exists(root_ / "Net/hold.ans"));

  DosDiscard(fs_, rep);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/hold.rep"));
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();

  DosFile f;
  EXPECT_EQ(DosCreateReplacing(fs_, "C:\\NET\\SUB.MSG", f), kAccessDenied);
  EXPECT_EQ(DosCreateReplacing(fs_, "C:\\NOPE\\HOLD.ASC", f), kPathNotFound);
}

// The temporary files that a killed run left are removed, once they are old enough that no run
// can still be writing them; nothing else is touched.
TEST_F(DosFsTest, StaleTemporaryFilesOfTheProgramAloneAreRemoved) {
  auto age = [&](const std::string& rel, long seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
  };
  Write("Net/.qln-0badf00d.tmp", "");
  age("Net/.qln-0badf00d.tmp", 3600);
  Write("Net/.qln-hold.asc-12345678.tmp", "");
  age("Net/.qln-hold.asc-12345678.tmp", 3600);
  Write("Net/.qln-fresh.tmp", "");
  Write("Net/.other-0badf00d.tmp", "");
  age("Net/.other-0badf00d.tmp", 3600);
  stdfs::create_symlink("7.MSG", root_ / "Net/.qln-link.tmp");
  age("Net/.qln-link.tmp", 3600);

  EXPECT_EQ(DosRemoveStaleTemporaries(fs_, "C:\\NET\\"), 2);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/.qln-0badf00d.tmp"));
  EXPECT_FALSE(stdfs::exists(root_ / "Net/.qln-hold.asc-12345678.tmp"));
  EXPECT_TRUE(stdfs::exists(root_ / "Net/.qln-fresh.tmp"));
  EXPECT_TRUE(stdfs::exists(root_ / "Net/.other-0badf00d.tmp"));
  EXPECT_TRUE(stdfs::is_symlink(root_ / "Net/.qln-link.tmp"));
  EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
  EXPECT_EQ(DosRemoveStaleTemporaries(fs_, "C:\\NOPE\\"), 0);
}

// One holder at a time: a second holder waits and gives up after its wait; the lock is free
// again once the first gives it back. A missing directory has nothing to lock.
TEST_F(DosFsTest, TheRunLockHasOneHolderAtATime) {
  DosFs other;
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "qln.lck", 0), kOk);
  EXPECT_GE(fs_.lockFd, 0);
  EXPECT_TRUE(stdfs::is_regular_file(root_ / "Net/qln.lck"));
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 0), kLockViolation);
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 1), kLockViolation);
  EXPECT_LT(other.lockFd, 0);
  DosReleaseLock(fs_);
  ASSERT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 0), kOk);
  DosReleaseLock(other);

  DosFs third;
  stdfs::create_symlink(Host("Net/7.MSG"), root_ / "Net/link.lck");
  EXPECT_EQ(DosLockDirectory(third, "C:\\NET", "link.lck", 0), kOk);  // never through a link
  EXPECT_LT(third.lockFd, 0);
  EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
  EXPECT_EQ(DosLockDirectory(third, "C:\\NOPE", "qln.lck", 0), kOk);
  EXPECT_LT(third.lockFd, 0);
}

// The holder keeps its record in the lock file: replaced whole, added to, read back by the
// next holder, which learns whether it had to wait. Without the lock there is nothing to touch.
TEST_F(DosFsTest, TheRunLockHoldsItsHoldersRecord) {
  DosFs other;
  std::string text = "left";
  EXPECT_EQ(DosReadLockRecord(fs_, text), kOk);
  EXPECT_EQ(text, "");
  EXPECT_EQ(DosWriteLockRecord(fs_, "nobody\n", false), kOk);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/qln.lck"));

  ASSERT_EQ(DosLockDirectory(other, "C:\\NET", "qln.lck", 0), kOk);
  EXPECT_FALSE(other.lockWaited);
  ASSERT_EQ(DosWriteLockRecord(other, "an older and longer record\n", false), kOk);
  ASSERT_EQ(DosWriteLockRecord(other, "; run 1\n", false), kOk);
  ASSERT_EQ(DosWriteLockRecord(other, "2:280/7.0\n", true), kOk);
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DosReleaseLock(other);
  });
  const int rc = DosLockDirectory(fs_, "C:\\NET\\", "QLN.LCK", 10);
  holder.join();
  ASSERT_EQ(rc, kOk);
  EXPECT_TRUE(fs_.lockWaited);
  ASSERT_EQ(DosReadLockRecord(fs_, text), kOk);
  EXPECT_EQ(text, "; run 1\n2:280/7.0\n");
  ASSERT_EQ(DosWriteLockRecord(fs_, "; run 2\n", false), kOk);
  EXPECT_EQ(Read("Net/qln.lck"), "; run 2\n");
  DosReleaseLock(fs_);
  EXPECT_FALSE(fs_.lockWaited);
}

TEST_F(DosFsTest, ListsRegularFilesInDirectoryOrder) {
  for (int i = 20; i < 60; ++i) Write("Net/" + std::to_string(i) + (i % 2 ? ".MSG" : ".msg"), "x");

  std::vector<std::string> names;
  ASSERT_EQ(DosListFiles(fs_, "C:\\NET\\", "*.MSG", names), kOk);

  // What must be there, in the order the directory itself yields its entries.
  // A link is no file of the directory, whatever it leads to.
  std::set<std::string> wanted = {"7.MSG", "8.msg", "9.Msg"};
  for (int i = 20; i < 60; ++i) wanted.insert(std::to_string(i) + (i % 2 ? ".MSG" : ".msg"));
  std::vector<std::string> expected;
  DIR* dir = opendir(Host("Net").c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = readdir(dir)) {
    if (wanted.count(e->d_name)) expected.push_back(e->d_name);
  }
  closedir(dir);
  EXPECT_EQ(names, expected);

  // Each listed name, shown in upper case and handed back, opens as the file it names.
  for (const std::string& name : names) {
    DosFile f;
    ASSERT_EQ(DosOpenRegular(fs_, "C:\\NET\\" + Upper(name), false, f), kOk) << name;
    EXPECT_EQ(f.hostPath, Host("Net/" + name));
    EXPECT_EQ(DosClose(f), kOk);
  }

  ASSERT_EQ(DosListFiles(fs_, "c:/net", "?.msg", names), kOk);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"7.MSG", "8.msg", "9.Msg"}));
  ASSERT_EQ(DosListFiles(fs_, "C:\\NET", "A*.T?T", names), kOk);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(DosListFiles(fs_, "C:\\NOPE", "*.MSG", names), kPathNotFound);
  EXPECT_TRUE(names.empty());
}

// Every entry with its kind as it is itself: a link is neither followed nor taken for its target.
TEST_F(DosFsTest, ListsEveryEntryWithItsKind) {
  std::vector<DosListed> entries;
  DosDirectory dir;
  ASSERT_EQ(DosListEntries(fs_, "c:\\net", dir, entries), kOk);
  std::set<std::string> regular, directories, other;
  for (const DosListed& e : entries) {
    (e.kind == ListedKind::kRegular     ? regular
     : e.kind == ListedKind::kDirectory ? directories
                                        : other)
        .insert(e.name);
  }
  EXPECT_EQ(regular, (std::set<std::string>{"7.MSG", "8.msg", "9.Msg", "Ab.txt", "AB.txt",
                                            "ab.txt", "readme.txt"}));
  EXPECT_EQ(directories, std::set<std::string>{"sub.msg"});
  EXPECT_EQ(other, (std::set<std::string>{"fifo.msg", "link.msg", "broken.msg"}));
  // The directory stays open for the entries it listed.
  DosFile f;
  EXPECT_EQ(DosOpenEntry(dir, "9.Msg", f), kOk);
  DosClose(f);
  EXPECT_EQ(DosListEntries(fs_, "C:\\NOPE", dir, entries), kPathNotFound);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_EQ(DosListEntries(fs_, "C:\\NET\\7.MSG", dir, entries), kPathNotFound);
}

// The stamp of a file is its modification time as a local date and time in the DOS layout.
TEST_F(DosFsTest, FileStampIsTheLocalModificationTime) {
  struct Case {
    std::time_t when;
    std::uint32_t expected;  // 0: from localtime
  };
  const Case cases[] = {{1766400000, 0}, {315532800 + 86400 * 400, 0}, {100, 0x00210000},
                        {4354819200, (127u << 25) | (12u << 21) | (31u << 16) | 0xBF7D}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    timespec times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("Net/7.MSG").c_str(), times, 0), 0);
    std::uint32_t expected = c.expected;
    if (expected == 0) {
      std::tm t{};
      localtime_r(&c.when, &t);
      expected = static_cast<std::uint32_t>((t.tm_year - 80) << 25 | (t.tm_mon + 1) << 21 |
                                            t.tm_mday << 16 | t.tm_hour << 11 | t.tm_min << 5 |
                                            t.tm_sec / 2);
    }
    // Opened plainly (the stamp asks the file) and confirmed (the open's own look is used).
    for (bool confirmed : {false, true}) {
      DosFile f;
      ASSERT_EQ(confirmed ? DosOpenRegular(fs_, "C:\\NET\\7.MSG", false, f)
                          : DosOpen(fs_, "C:\\NET\\7.MSG", false, f),
                kOk);
      EXPECT_EQ(f.openedSize >= 0, confirmed);
      std::uint32_t stamp = 0;
      EXPECT_EQ(DosFileStamp(f, stamp), kOk);
      EXPECT_EQ(stamp, expected);
      DosClose(f);
    }
  }
}

TEST_F(DosFsTest, ErrorNumbersOfOpenAndProbeAgree) {
  Write("Net/locked.msg", "x");
  stdfs::permissions(root_ / "Net/locked.msg", stdfs::perms::none);
  bool privileged = geteuid() == 0;
  struct Case {
    const char* dos;
    int expected;
  } cases[] = {
      {"C:\\NET\\7.MSG", kOk},
      {"C:\\NET\\LINK.MSG", kOk},
      {"C:\\NET\\1.MSG", kFileNotFound},
      {"C:\\NET\\BROKEN.MSG", kFileNotFound},
      {"C:\\NOPE\\1.MSG", kPathNotFound},
      {"C:\\NET\\7.MSG\\1.MSG", kPathNotFound},
      {"C:\\NET\\SUB.MSG", kAccessDenied},
      {"C:\\NET\\LOCKED.MSG", privileged ? kOk : kAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenResult(c.dos), c.expected) << c.dos;
    EXPECT_EQ(DosProbe(fs_, c.dos), c.expected) << c.dos;
  }
}

TEST_F(DosFsTest, OpenRegularRefusesWhatIsNoRegularFile) {
  Write("Net/locked.msg", "x");
  stdfs::permissions(root_ / "Net/locked.msg", stdfs::perms::none);
  Write("Net/kept.msg", "kept");
  stdfs::permissions(root_ / "Net/kept.msg", stdfs::perms::owner_read | stdfs::perms::group_read);
  const bool privileged = geteuid() == 0;
  struct Case {
    const char* dos;
    int expected;
    std::int64_t size = -1;  ///< what looking at it gives, when it is a regular file
    bool readOnly = false;
  } cases[] = {
      {"C:\\NET\\8.MSG", kOk, 5},
      {"C:\\NET\\LINK.MSG", kOk, 5},
      {"C:\\NET\\FIFO.MSG", kAccessDenied},  // must not block either
      {"C:\\NET\\SUB.MSG", kAccessDenied},
      {"C:\\NET\\BROKEN.MSG", kFileNotFound},
      {"C:\\NOPE\\8.MSG", kPathNotFound},
      {"C:\\NET\\7.MSG\\1.MSG", kPathNotFound},
      {"C:\\NET\\LOCKED.MSG", privileged ? kOk : kAccessDenied, 1, true},
      {"C:\\NET\\KEPT.MSG", kOk, 4, true},
  };
  for (const Case& c : cases) {
    for (bool readWrite : {false, true}) {
      if (readWrite && c.readOnly) continue;
      DosFile f;
      EXPECT_EQ(DosOpenRegular(fs_, c.dos, readWrite, f), c.expected) << c.dos;
      if (f.fd >= 0) {
        EXPECT_EQ(DosClose(f), kOk);
      }
    }
    // Looking at the file without opening it gives what an open for reading would.
    std::int64_t size = -1;
    bool readOnly = false;
    EXPECT_EQ(DosLookAtRegular(fs_, c.dos, size, readOnly), c.expected) << c.dos;
    if (c.expected == kOk) {
      EXPECT_EQ(size, c.size) << c.dos;
      EXPECT_EQ(readOnly, c.readOnly) << c.dos;
    }
  }
}

// A program installed set-group-ID for the mail group reads what that group may read, and so
// counts it: looking at a file asks with the effective ids, as an open does, not the real ones.
TEST_F(DosFsTest, LookingAtAFileAsksWithTheIdsAnOpenUses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take other ids";
  constexpr gid_t kMailGroup = 4242;  // no user is in it
  Write("Net/group.msg", "x");
  ASSERT_EQ(chown(Host("Net/group.msg").c_str(), 0, kMailGroup), 0);
  ASSERT_EQ(chmod(Host("Net/group.msg").c_str(), 0640), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Real ids nobody's, the effective group the mail group: as a set-group-ID program runs.
    if (setgroups(0, nullptr) != 0 || setresgid(65534, kMailGroup, kMailGroup) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    DosFs fs;
    std::int64_t size = -1;
    bool readOnly = false;
    int looked = DosLookAtRegular(fs, "C:\\NET\\GROUP.MSG", size, readOnly);
    DosFile f;
    int opened = DosOpenRegular(fs, "C:\\NET\\GROUP.MSG", false, f);
    _exit(looked == kOk && opened == kOk && size == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the ids could not be taken";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "looked at with the real ids, or not opened";
}

/// The descriptors the process has open.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(DosFsTest, DirectoriesHeldOpenAreBoundedFollowTheirIndexAndCloseWithTheLayer) {
  const std::size_t before = OpenDescriptors();
  const int dirs = static_cast<int>(kMaxHeldDirectories) + 8;
  {
    DosFs fs;
    for (int d = 0; d < dirs; ++d) {
      const std::string dir = std::string("D").append(std::to_string(d));
      stdfs::create_directory(root_ / dir);
      Write(dir + "/File.Bin", std::string(static_cast<std::size_t>(d), 'x'));
    }
    for (int d = 0; d < dirs; ++d) {  // those beyond the bound are looked at by path
      std::int64_t size = -1;
      bool readOnly = true;
      std::string dos = "C:\\d";  // small letters: the lookup finds the capitals
      dos += std::to_string(d);
      dos += "\\FILE.BIN";
      ASSERT_EQ(DosLookAtRegular(fs, dos, size, readOnly), kOk);
      EXPECT_EQ(size, d);
      EXPECT_FALSE(readOnly);
      if (d == 0) {
        EXPECT_EQ(fs.heldDirectories, 1u) << "the drive's directory is held too";
      }
    }
    EXPECT_EQ(fs.heldDirectories, kMaxHeldDirectories);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories);

    // A file renamed to another case behind the layer's back is found again, and the index
    // read afresh holds its directory in place of the one it held.
    stdfs::rename(root_ / "D1/File.Bin", root_ / "D1/file.bin");
    std::int64_t size = -1;
    bool readOnly = false;
    EXPECT_EQ(DosLookAtRegular(fs, "C:\\D1\\FILE.BIN", size, readOnly), kOk);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories);
    // A directory that went away is let go.
    stdfs::remove_all(root_ / "D2");
    EXPECT_EQ(DosLookAtRegular(fs, "C:\\D2\\FILE.BIN", size, readOnly), kPathNotFound);
    EXPECT_EQ(fs.heldDirectories, kMaxHeldDirectories - 1);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories - 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(DosFsTest, AnOpenDirectoryOpensEachListedNameAsItIsSpeltAndNothingElse) {
  Write("Net/7.msg", "lower seven");  // a case twin of 7.MSG
  Write("Net/1.msg", "one");
  Write("Net/2.msg", "two");
  HostPath(fs_, "C:\\NET\\");  // the drive's root read, as any path into it reads it
  const std::uint64_t readsBefore = fs_.directoryReads;
  DosDirectory dir;
  std::vector<std::string> names;
  ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kOk);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"7.MSG", "7.msg", "8.msg", "9.Msg", "1.msg", "2.msg"}));

  // Between the listing and the opening another program changes the directory.
  stdfs::remove(root_ / "Net/8.msg");
  ASSERT_EQ(mkfifo((root_ / "Net/8.msg").c_str(), 0644), 0);
  stdfs::remove(root_ / "Net/9.Msg");
  stdfs::remove(root_ / "Net/1.msg");
  stdfs::create_symlink("7.MSG", root_ / "Net/1.msg");
  stdfs::remove(root_ / "Net/2.msg");
  stdfs::create_directory(root_ / "Net/2.msg");
  Write("Net/9.msg", "another nine");  // in another case: not the file listed
  struct Case {
    const char* name;
    int expected;
    const char* content;
  } cases[] = {
      {"7.MSG", kOk, "7.MSG"},  {"7.msg", kOk, "lower seven"},
      {"8.msg", kAccessDenied, ""}, {"1.msg", kAccessDenied, ""},  // a FIFO (no wait); a link
      {"2.msg", kAccessDenied, ""}, {"9.Msg", kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    DosFile f;
    EXPECT_EQ(DosOpenEntry(dir, c.name, f), c.expected) << c.name;
    if (f.fd >= 0) {
      char buffer[16];
      std::size_t got = 0;
      EXPECT_EQ(DosReadOnce(f, buffer, sizeof buffer, got), kOk);
      EXPECT_EQ(std::string(buffer, got), c.content);
      EXPECT_EQ(DosClose(f), kOk);
    }
  }
  // No miss read the directory again.
  EXPECT_EQ(fs_.directoryReads, readsBefore + 1);
  DosCloseDirectory(dir);
  EXPECT_EQ(dir.fd, -1);

  EXPECT_EQ(DosListDirectory(fs_, "C:\\NOPE", "*.MSG", dir, names), kPathNotFound);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_TRUE(names.empty());
}

// The index holds a message number exactly when probing its name by opening does not find it
// missing, so the free-number search answers from it as probing each name would.
TEST_F(DosFsTest, TakenMessageNumbersAreThoseThatAProbeDoesNotFindMissing) {
  Write("Net/1.MSG", "x");
  Write("Net/2.msg", "x");
  Write("Net/012.msg", "x");  // not the name of number 12
  Write("Net/13.txt", "x");
  stdfs::create_symlink("gone", root_ / "Net/10.msg");  // opens as missing: free
  stdfs::create_directory(root_ / "Net/11.MSG");
  auto probed = [&](std::uint32_t first) {
    for (std::uint32_t n = first; n <= 65535; ++n) {
      if (DosProbe(fs_, "C:\\NET\\" + std::to_string(n) + ".MSG") == kFileNotFound)
        return static_cast<long>(n);
    }
    return -1L;
  };
  // The first number from first that the index does not hold.
  auto firstFree = [&](std::string_view dir, std::uint32_t first) {
    MessageNumberSet taken;
    EXPECT_EQ(DosTakenMessageNumbers(fs_, dir, taken), kOk);
    return FirstNumberNotIn(taken, first);
  };
  for (std::uint32_t first : {0u, 1u, 3u, 7u, 9u, 10u, 11u, 12u, 13u, 63u, 64u, 65535u}) {
    EXPECT_EQ(firstFree("C:\\NET\\", first), probed(first)) << first;
  }

  // The program's own creation is known at once; what another program adds later is seen too.
  DosFile f;
  ASSERT_EQ(DosCreateTemporary(fs_, "C:\\NET", f), kOk);
  ASSERT_EQ(DosPublish(fs_, f, "C:\\NET\\3.MSG"), kOk);
  EXPECT_EQ(firstFree("C:\\NET", 1), 4);
  usleep(20'000);  // past the coarse clock tick of the program's own change
  Write("Net/4.msg", "x");
  EXPECT_EQ(firstFree("C:\\NET", 1), 5);
  ASSERT_EQ(DosRemove(fs_, "C:\\NET\\2.MSG"), kOk);
  EXPECT_EQ(firstFree("C:\\NET", 1), 2);

  for (int n : {65534, 65535}) Write("Net/" + std::to_string(n) + ".msg", "x");
  EXPECT_EQ(firstFree("C:\\NET", 65534), -1);
  MessageNumberSet taken;
  EXPECT_EQ(DosTakenMessageNumbers(fs_, "C:\\NOPE", taken), kPathNotFound);
  EXPECT_EQ(DosTakenMessageNumbers(fs_, "C:\\NET\\7.MSG", taken), kPathNotFound);
}

// Messages published one after another into a directory that changed a moment ago (so its first
// listing cannot be taken as settled) are known from the program's own changes: the directory is
// not read again for each one, which in a big netmail directory cost two whole listings a message.
TEST_F(DosFsTest, MessagesPublishedInARowReadTheDirectoryOnce) {
  Write("Net/20.msg", "x");  // changed just now
  MessageNumberSet taken;
  ASSERT_EQ(DosTakenMessageNumbers(fs_, "C:\\NET", taken), kOk);
  const std::uint64_t readsBefore = fs_.directoryReads;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(DosTakenMessageNumbers(fs_, "C:\\NET", taken), kOk);
    const long number = FirstNumberNotIn(taken, 100);
    ASSERT_EQ(number, 100 + i);
    DosFile f;
    ASSERT_EQ(DosCreateTemporary(fs_, "C:\\NET", f), kOk);
    ASSERT_EQ(DosPublish(fs_, f, "C:\\NET\\" + std::to_string(number) + ".MSG"), kOk);
  }
  // A few reads while the first listing is not settled; never one or more for each message.
  EXPECT_LE(fs_.directoryReads - readsBefore, 5u);
  EXPECT_TRUE(stdfs::exists(root_ / "Net/119.msg"));
}

TEST_F(DosFsTest, BufferedWritesReachTheFileWhenFullFlushedOrClosed) {
  DosFile f;
  ASSERT_EQ(DosCreate(fs_, "C:\\LOG.REP", f), kOk);
  DosBufferWrites(f);
  ASSERT_EQ(DosWrite(f, "one\r\n", 5), kOk);
  EXPECT_EQ(Read("log.rep"), "");
  ASSERT_EQ(DosFlush(f), kOk);
  EXPECT_EQ(Read("log.rep"), "one\r\n");
  std::string block(kWriteBufferSize - 1, 'b');
  ASSERT_EQ(DosWrite(f, "a", 1), kOk);
  ASSERT_EQ(DosWrite(f, block.data(), block.size()), kOk);  // fills the buffer exactly
  ASSERT_EQ(DosWrite(f, "c", 1), kOk);                      // sends it on
  EXPECT_EQ(Read("log.rep").size(), 5 + kWriteBufferSize);
  std::string big(kWriteBufferSize + 10, 'd');  // bigger than the buffer: goes out at once
  ASSERT_EQ(DosWrite(f, big.data(), big.size()), kOk);
  EXPECT_EQ(Read("log.rep"), "one\r\na" + block + "c" + big);
  ASSERT_EQ(DosWrite(f, "end", 3), kOk);
  ASSERT_EQ(DosClose(f), kOk);
  EXPECT_EQ(Read("log.rep"), "one\r\na" + block + "c" + big + "end");

  // Anything but a regular file gets every write at once, and its failure with it.
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(DosCreate(fs_, "\\DEV\\FULL", f), kOk);
    DosBufferWrites(f);
    EXPECT_EQ(DosWrite(f, "data", 4), kDiskWrite);
    DosClose(f);
  }
}

TEST_F(DosFsTest, FollowsChangesMadeBehindItsBack) {
  // A directory untouched for a while is trusted on a miss until it changes.
  timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("Net").c_str(), old, 0), 0);
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\NEW.MSG"), kFileNotFound);
  Write("Net/New.Msg", "x");
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\NEW.MSG"), kOk);

  // A file renamed to another case is found under its new name.
  EXPECT_EQ(OpenResult("C:\\NET\\9.MSG"), kOk);
  stdfs::rename(root_ / "Net/9.Msg", root_ / "Net/9.msg");
  EXPECT_EQ(OpenResult("C:\\NET\\9.MSG"), kOk);
  EXPECT_TRUE(DosIsFile(fs_, "C:\\NET\\9.MSG"));

  stdfs::remove(root_ / "Net/9.msg");
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\9.MSG"), kFileNotFound);
  EXPECT_FALSE(DosIsFile(fs_, "C:\\NET\\9.MSG"));
}

TEST_F(DosFsTest, RemovesByDosName) {
  EXPECT_EQ(DosRemove(fs_, "C:\\NET\\9.MSG"), kOk);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/9.Msg"));
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\9.MSG"), kFileNotFound);
  EXPECT_EQ(DosRemove(fs_, "C:\\NET\\9.MSG"), kFileNotFound);
  EXPECT_EQ(DosRemove(fs_, "C:\\NOPE\\9.MSG"), kPathNotFound);
  EXPECT_EQ(DosRemove(fs_, "C:\\NET\\SUB.MSG"), kAccessDenied);
}

TEST_F(DosFsTest, AFullDiskIsAWriteError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  DosFile f;
  ASSERT_EQ(DosCreate(fs_, "\\DEV\\FULL", f), kOk);
  EXPECT_EQ(DosWrite(f, "data", 4), kDiskWrite);
  DosClose(f);
}

TEST(DosErrorTest, ErrnoTable) {
  struct Case {
    int err;
    int dos;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},   {EISDIR, 5},  {EROFS, 5},   {EBUSY, 32},   {ETXTBSY, 32},
      {EEXIST, 80}, {EIO, 100},   {ENOSPC, 101}, {EDQUOT, 101},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST_F(DosFsTest, FileSearchTriesTheNameThenEachDirectoryInOrder) {
  for (const char* dir : {"A", "B", "D"}) stdfs::create_directory(root_ / dir);
  Write("B/Qln.Cfg", "b");
  Write("D/qln.cfg", "d");
  Write("top.cfg", "top");
  Write("A/here.cfg", "here");
  stdfs::create_directory(root_ / "A/QLN.CFG");  // a directory of that name does not count

  struct Case {
    const char* name;
    const char* list;
    const char* found;
  } cases[] = {
      {"QLN.CFG", "C:\\A;C:\\B;C:\\D", "C:\\B\\QLN.CFG"},
      {"QLN.CFG", "C:\\NOPE;;C:\\D\\;C:\\B", "C:\\D\\QLN.CFG"},
      {"HERE.CFG", "C:\\B", "HERE.CFG"},        // the name itself, relative, comes first
      {"C:\\B\\QLN.CFG", "C:\\D", "C:\\B\\QLN.CFG"},
      {"TOP.CFG", "C:\\A;C:", "C:TOP.CFG"},   // no "\" after a drive
      {"QLN.CFG", "C:\\A;C:\\NOPE", ""},
      {"QLN.CFG", "", ""},
  };
  stdfs::current_path(root_ / "A");
  for (const Case& c : cases) {
    EXPECT_EQ(FileSearch(fs_, c.name, c.list), c.found) << c.name << " along " << c.list;
  }
}

TEST(DosEnvironmentTest, PathInDosFormOthersAsTheyAre) {
  std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/opt/qln/bin::/bin", 1);
  setenv("QLN", "C:\\QLN;D:\\ETC:X", 1);
  unsetenv("POINTNET");
  EXPECT_EQ(DosEnvironment("PATH"), "/usr/bin;/opt/qln/bin;.;/bin");
  EXPECT_EQ(DosEnvironment("QLN"), "C:\\QLN;D:\\ETC:X");
  EXPECT_EQ(DosEnvironment("POINTNET"), "");
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("QLN");
}

}  // namespace
}  // namespace qln
