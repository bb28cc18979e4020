// The run lock and the record its holder keeps.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "dosfs/doserror.h"
#include "dosfs/doslock.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST_F(DosFsTest, TheRunLockHasOneHolderAtATime) {
  DosFs other;
  SameDrives(other);
  const mode_t mask = umask(0);  // the most a creation could grant
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "qln.lck", 0), kOk);
  umask(mask);
  EXPECT_GE(fs_.lockFd, 0);
  struct stat st;
  ASSERT_EQ(lstat(Host("Net/qln.lck").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0660u);  // made whole: nothing granted to others, ever
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 0), kLockViolation);
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 1), kLockViolation);
  EXPECT_LT(other.lockFd, 0);
  DosReleaseLock(fs_);
  ASSERT_EQ(DosLockDirectory(other, "C:\\NET\\", "QLN.LCK", 0), kOk);
  DosReleaseLock(other);

  DosFs third;
  SameDrives(third);
  EXPECT_EQ(DosLockDirectory(third, "C:\\NOPE", "qln.lck", 0), kOk);  // nothing to share
  EXPECT_LT(third.lockFd, 0);
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

// A wait that begins is told once, at once, with the lock file's host path by its real name and
// the record its holder keeps; a lock taken at once, or with no wait asked for, tells nothing.
TEST_F(DosFsTest, AWaitThatBeginsIsToldOnceWithTheLockAndItsHoldersRecord) {
  struct Told {
    int times = 0;
    std::string path, record;
  } told;
  DosLockWaiting waiting;
  waiting.context = &told;
  waiting.begins = [](void* context, std::string_view path, std::string_view record) {
    Told& t = *static_cast<Told*>(context);
    ++t.times;
    t.path = path;
    t.record = record;
  };
  DosFs other;
  SameDrives(other);
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 1, nullptr, &waiting), kOk);
  EXPECT_EQ(told.times, 0);
  ASSERT_EQ(DosWriteLockRecord(fs_, "; QLN run 1234 holds the lock\n", false), kOk);
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET", "QLN.LCK", 0, nullptr, &waiting), kLockViolation);
  EXPECT_EQ(told.times, 0);
  EXPECT_EQ(DosLockDirectory(other, "C:\\NET", "QLN.LCK", 1, nullptr, &waiting), kLockViolation);
  EXPECT_EQ(told.times, 1);
  EXPECT_EQ(told.path, (root_ / "Net/qln.lck").string());
  EXPECT_EQ(told.record, "; QLN run 1234 holds the lock\n");
  DosReleaseLock(fs_);
}

// Whatever is at the lock's name that is not the mail system's lock file is never opened,
// written, replaced or removed: no lock (5), the reason, and the command that fixes it. Two runs
// that find it (root runs started together) both stay without a lock, never each with its own.
TEST_F(DosFsTest, AnEntryAtTheLocksNameThatIsNotTrustedIsLeftAsItIs) {
  struct Case {
    const char* label;
    std::function<void(const stdfs::path&)> make;
    LockDoubt doubt;
    const char* fix;
  } cases[] = {
      {"readable by everyone",
       [](const stdfs::path& p) {
         std::ofstream(p) << "";
         chmod(p.c_str(), 0644);
       },
       LockDoubt::kOpenToOthers, "rm "},
      {"a second name of another file",
       [&](const stdfs::path& p) { stdfs::create_hard_link(root_ / "Net/7.MSG", p); },
       LockDoubt::kSecondName, "rm "},
      {"a symbolic link",
       [&](const stdfs::path& p) { stdfs::create_symlink(root_ / "Net/7.MSG", p); },
       LockDoubt::kNotAFile, "rm "},
      {"a FIFO", [](const stdfs::path& p) { mkfifo(p.c_str(), 0660); }, LockDoubt::kNotAFile,
       "rm "},
      {"a directory", [](const stdfs::path& p) { stdfs::create_directory(p); },
       LockDoubt::kDirectory, "rmdir "},
  };
  const stdfs::path lock = root_ / "Net/qln.lck";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    stdfs::remove(lock);
    c.make(lock);
    struct stat before, after;
    ASSERT_EQ(lstat(lock.c_str(), &before), 0);
    DosFs one, two;
    SameDrives(one);
    SameDrives(two);
    DosLock seen, seenToo, looked;
    EXPECT_EQ(DosLockDirectory(one, "C:\\NET", "QLN.LCK", 0, &seen), kAccessDenied);
    EXPECT_EQ(DosLockDirectory(two, "C:\\NET", "QLN.LCK", 0, &seenToo), kAccessDenied);
    EXPECT_LT(one.lockFd, 0);
    EXPECT_LT(two.lockFd, 0);
    EXPECT_EQ(seen.doubt, c.doubt);
    EXPECT_EQ(seenToo.doubt, c.doubt);
    EXPECT_EQ(DosLockFix(seen), c.fix + lock.string());
    EXPECT_FALSE(DosLockDoubtText(seen.doubt).empty());
    DosLookAtLock(fs_, "C:\\NET", "QLN.LCK", looked);  // --check sees the same, touching nothing
    EXPECT_EQ(looked.doubt, c.doubt);
    ASSERT_EQ(lstat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
  }
  stdfs::remove(lock);
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

// Run as root: another user's lock file is trusted only as the mail system's (the directory
// owner's, or of the directory's group in a directory that group may write), granting nothing to
// others, and never in a directory anyone may write (0777, 1777), where anyone could have made
// it; the running user's own lock there is used, with the directory said. A user outside the
// mail system cannot open the lock file to hold it.
TEST_F(DosFsTest, AnotherUsersLockIsTrustedOnlyAsTheMailSystems) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kDirOwner = 4242, kOtherMailUser = 4243, kStranger = 4244;
  constexpr gid_t kMailGroup = 4250, kStrangersGroup = 4251;
  const stdfs::path lock = root_ / "Net/qln.lck";
  struct Case {
    const char* label;
    mode_t dirMode;
    uid_t owner;
    gid_t group;
    LockDoubt doubt;
    const char* fix;  ///< before the paths
  } cases[] = {
      {"the directory owner's", 02770, kDirOwner, kDirOwner, LockDoubt::kNone, ""},
      {"another mail user's", 02770, kOtherMailUser, kMailGroup, LockDoubt::kNone, ""},
      {"a stranger's", 02770, kStranger, kStrangersGroup, LockDoubt::kStranger, "rm"},
      {"a mail user's in 0777", 0777, kOtherMailUser, kMailGroup, LockDoubt::kOpenDirectory,
       "chmod"},
      {"a stranger's in 1777", 01777, kStranger, kStrangersGroup, LockDoubt::kOpenDirectory,
       "chmod&rm"},
      {"the run's own in 1777", 01777, 0, 0, LockDoubt::kNone, "chmod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(chown(Host("Net").c_str(), kDirOwner, kMailGroup), 0);
    ASSERT_EQ(chmod(Host("Net").c_str(), c.dirMode), 0);
    stdfs::remove(lock);
    std::ofstream(lock) << "; a run's record\n";
    ASSERT_EQ(chown(lock.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0660), 0);
    struct stat before, after;
    ASSERT_EQ(stat(lock.c_str(), &before), 0);
    DosFs fs;
    SameDrives(fs);
    DosLock seen;
    const int rc = DosLockDirectory(fs, "C:\\NET", "QLN.LCK", 0, &seen);
    EXPECT_EQ(seen.doubt, c.doubt);
    EXPECT_EQ(rc, c.doubt == LockDoubt::kNone ? kOk : kAccessDenied);
    EXPECT_EQ(fs.lockFd >= 0, c.doubt == LockDoubt::kNone);
    EXPECT_EQ(seen.openDirectory, (c.dirMode & S_IWOTH) != 0);
    const std::string dir = Host("Net"), chmodFix = "chmod o-w " + dir;
    const std::string fix = std::string(c.fix) == "rm"      ? "rm " + lock.string()
                            : std::string(c.fix) == "chmod" ? chmodFix
                            : std::string(c.fix) == "chmod&rm"
                                ? chmodFix + " && rm " + lock.string()
                                : "";
    EXPECT_EQ(DosLockFix(seen), fix);
    DosReleaseLock(fs);
    ASSERT_EQ(stat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the lock file was replaced";
    EXPECT_EQ(after.st_uid, c.owner);
  }

  // Another user, who may read the rest of the directory, may not open a lock file made here.
  stdfs::remove(lock);
  ASSERT_EQ(chown(Host("Net").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(Host("Net").c_str(), 0755), 0);
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 0), kOk);
  DosReleaseLock(fs_);
  Write("Net/open.txt", "x");
  ASSERT_EQ(chmod(Host("Net/open.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int control = open(Host("Net/open.txt").c_str(), O_RDONLY);
    if (control < 0) _exit(3);
    int fd = open(lock.c_str(), O_RDONLY | O_NONBLOCK);
    _exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the ids could not be taken";
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "another user cannot reach the test's directory";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user opened the lock file";
}

// Run as root: the lock file of another user of the mail system, held, is waited for and never
// replaced under its holder.
TEST_F(DosFsTest, AnotherMailUsersLockIsWaitedFor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kDirOwner = 4242, kOtherMailUser = 4243;
  constexpr gid_t kMailGroup = 4250;
  const stdfs::path lock = root_ / "Net/qln.lck";
  ASSERT_EQ(chown(Host("Net").c_str(), kDirOwner, kMailGroup), 0);
  ASSERT_EQ(chmod(Host("Net").c_str(), 02770), 0);
  std::ofstream(lock) << "; the other user's run\n";
  ASSERT_EQ(chown(lock.c_str(), kOtherMailUser, kMailGroup), 0);
  ASSERT_EQ(chmod(lock.c_str(), 0660), 0);
  struct stat before;
  ASSERT_EQ(stat(lock.c_str(), &before), 0);
  int held = open(lock.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // the other user's run holds it
  EXPECT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 0), kLockViolation);
  EXPECT_LT(fs_.lockFd, 0);
  close(held);
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 0), kOk);
  struct stat after;
  ASSERT_EQ(stat(lock.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the other user's lock file was replaced";
  DosReleaseLock(fs_);
}

// The holder keeps its record in the lock file: replaced whole, added to, read back by the
// next holder, which learns whether it had to wait. Without the lock there is nothing to touch.

TEST_F(DosFsTest, TheRunLockHoldsItsHoldersRecord) {
  DosFs other;
  SameDrives(other);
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

}  // namespace
}  // namespace qln
