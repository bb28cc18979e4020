// Files: create, open, read, write, close, remove, probe and their stamps.
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "tests/dosfs/dosfs_fixture.h"
#include "tests/support/dos_files.h"

namespace qln {
namespace {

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

TEST_F(DosFsTest, FileStampIsTheLocalModificationTime) {
  struct Case {
    std::time_t when;
    std::uint32_t expected;  // 0: from localtime
  };
  const Case cases[] = {{1766400000, 0},
                        {315532800 + 86400 * 400, 0},
                        {100, 0x00210000},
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

/// A moment as a packed local date and time (DOS layout: date word high), in the years 1980 on.
std::uint32_t PackedLocal(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return static_cast<std::uint32_t>((t.tm_year - 80) << 25 | (t.tm_mon + 1) << 21 |
                                    t.tm_mday << 16 | t.tm_hour << 11 | t.tm_min << 5 |
                                    t.tm_sec / 2);
}

// A file's birth stamp is its birth time where the file system keeps one and it is the older,
// else its last change: the same however the file was opened, also when the open's own status
// call took the birth time.
TEST_F(DosFsTest, BirthStampIsTheOlderOfBirthAndLastChange) {
  struct statx sx{};
  ASSERT_EQ(statx(AT_FDCWD, Host("Net/7.MSG").c_str(), 0, STATX_BTIME, &sx), 0);
  const bool kept = (sx.stx_mask & STATX_BTIME) != 0;
  const std::time_t born =
      kept ? static_cast<std::time_t>(sx.stx_btime.tv_sec) : std::time(nullptr);
  ASSERT_EQ(chmod(Host("Net/7.MSG").c_str(), 0444), 0);
  std::vector<DosListed> entries;
  DosDirectory dir;
  ASSERT_EQ(DosListEntries(fs_, "C:\\NET", dir, entries), kOk);
  const std::time_t day = 24 * 3600;
  // Copied with its times kept (changed before it was born here); marked later in place.
  for (std::time_t changed : {born - 3 * day, born + 3 * day}) {
    SCOPED_TRACE(changed - born);
    timespec times[2] = {{changed, 0}, {changed, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("Net/7.MSG").c_str(), times, 0), 0);
    const std::uint32_t expected = PackedLocal(kept && born < changed ? born : changed);
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(way);
      DosFile f;
      ASSERT_EQ(way == 0   ? DosOpen(fs_, "C:\\NET\\7.MSG", false, f)
                : way == 1 ? DosOpenEntry(dir, "7.MSG", f)
                           : DosOpenEntryWithBirth(dir, "7.MSG", f),
                kOk);
      if (way == 2) {
        // Confirmed as the plain open confirms it, the birth time already taken.
        EXPECT_EQ(f.openedSize, 5);
        EXPECT_TRUE(f.readOnly);
        EXPECT_NE(f.birthSeen, DosBirthSeen::kNotAsked);
      }
      std::uint32_t stamp = 0;
      EXPECT_EQ(DosFileBirthStamp(f, stamp), kOk);
      EXPECT_EQ(stamp, expected);
      EXPECT_EQ(DosFileStamp(f, stamp), kOk);
      EXPECT_EQ(stamp, PackedLocal(changed));
      DosClose(f);
    }
  }
  DosCloseDirectory(dir);
}

// Where the kernel refuses statx (too old: ENOSYS, which the C library may answer itself; a
// sandbox that forbids it: EPERM), the open with the birth time still confirms the file and the
// birth stamp is its last change. Run in a child that a seccomp filter denies statx.
TEST_F(DosFsTest, WithoutStatxAnOpenWithTheBirthTimeDatesTheFileByItsLastChange) {
  const std::time_t changed = std::time(nullptr) + 3 * 24 * 3600;  // after its birth
  timespec times[2] = {{changed, 0}, {changed, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("Net/7.MSG").c_str(), times, 0), 0);
  ASSERT_EQ(chmod(Host("Net/7.MSG").c_str(), 0444), 0);
  for (int refusal : {ENOSYS, EPERM}) {
    SCOPED_TRACE(refusal);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(refusal)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(2);
      struct statx sx{};
      if (syscall(SYS_statx, AT_FDCWD, "/", 0, STATX_BTIME, &sx) == 0 || errno != refusal) _exit(3);
      std::vector<DosListed> entries;
      DosDirectory dir;
      DosFile f;
      std::uint32_t stamp = 0;
      const bool good = DosListEntries(fs_, "C:\\NET", dir, entries) == kOk &&
                        DosOpenEntryWithBirth(dir, "7.MSG", f) == kOk && f.openedSize == 5 &&
                        f.readOnly && DosFileBirthStamp(f, stamp) == kOk &&
                        stamp == PackedLocal(changed);
      _exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the filter did not refuse statx";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "not confirmed, or dated otherwise than by its last change";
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
    SameDrives(fs);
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

// A whole file read: empty, of exactly the most, of more than one read, and one byte too many.
TEST_F(DosFsTest, AWholeFileIsReadUpToItsMost) {
  const struct {
    std::size_t size;
    std::int64_t most;
    int expected;
  } cases[] = {{0, 10, kOk}, {10, 10, kOk}, {100'000, 100'000, kOk}, {11, 10, kAccessDenied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    Write("Net/whole.txt", bytes);
    DosFile f;
    ASSERT_EQ(DosOpen(fs_, "C:\\NET\\WHOLE.TXT", false, f), kOk);
    std::string text = "left over";
    EXPECT_EQ(DosReadWhole(f, c.most, text), c.expected);
    if (c.expected == kOk) {
      EXPECT_EQ(text, bytes);
    }
  }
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
  }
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
}

// A file and a listed directory close themselves when they go; moved, the descriptor goes with
// them and is closed once.
TEST_F(DosFsTest, FilesAndDirectoriesCloseThemselvesAndMoveTheirDescriptor) {
  auto open = [](int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; };
  int fileFd = -1, dirFd = -1;
  {
    DosFile f;
    ASSERT_EQ(DosOpen(fs_, "C:\\NET\\7.MSG", false, f), kOk);
    DosDirectory dir;
    std::vector<std::string> names;
    ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kOk);
    fileFd = f.fd;
    dirFd = dir.fd;
    DosFile moved(std::move(f));
    DosDirectory movedDir;
    movedDir = std::move(dir);
    EXPECT_EQ(f.fd, -1);
    EXPECT_EQ(dir.fd, -1);
    EXPECT_EQ(moved.fd, fileFd);
    EXPECT_EQ(movedDir.fd, dirFd);
    EXPECT_TRUE(open(fileFd));
    EXPECT_TRUE(open(dirFd));
    DosFile other;
    ASSERT_EQ(DosOpen(fs_, "C:\\NET\\8.MSG", false, other), kOk);
    const int otherFd = other.fd;
    other = std::move(moved);  // the file it held is closed
    EXPECT_FALSE(open(otherFd));
    EXPECT_EQ(other.fd, fileFd);
  }
  EXPECT_FALSE(open(fileFd));
  EXPECT_FALSE(open(dirFd));
}

}  // namespace
}  // namespace qln
