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
  SameDrives(third);
  EXPECT_EQ(DosLockDirectory(third, "C:\\NOPE", "qln.lck", 0), kOk);
  EXPECT_LT(third.lockFd, 0);
  stdfs::create_directory(root_ / "Net/dir.lck");  // cannot be replaced by a file: no lock
  EXPECT_EQ(DosLockDirectory(third, "C:\\NET", "dir.lck", 0), kOk);
  EXPECT_LT(third.lockFd, 0);
}

// The lock file belongs to the mail system: it grants reading and writing to its owner and group
// alone, whatever the umask, and is set so when found otherwise. Whatever is at its name that is
// not a regular file with one link (a second name of another file, a symbolic link, a FIFO) is
// replaced by a new file and never opened or written: the other file keeps its bytes.
TEST_F(DosFsTest, TheLockFileIsTheMailSystemsOwn) {
  struct Case {
    const char* label;
    std::function<void(const stdfs::path&)> make;
  } cases[] = {
      {"missing", [](const stdfs::path&) {}},
      {"found readable by everyone",
       [](const stdfs::path& p) {
         std::ofstream(p) << "";
         chmod(p.c_str(), 0644);
       }},
      {"a second name of another file",
       [&](const stdfs::path& p) { stdfs::create_hard_link(root_ / "Net/7.MSG", p); }},
      {"a symbolic link",
       [&](const stdfs::path& p) { stdfs::create_symlink(root_ / "Net/7.MSG", p); }},
      {"a FIFO", [](const stdfs::path& p) { mkfifo(p.c_str(), 0666); }},
  };
  const mode_t mask = umask(0);  // the most a creation could grant
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const stdfs::path lock = root_ / "Net/qln.lck";
    stdfs::remove(lock);
    c.make(lock);
    DosFs fs;
    SameDrives(fs);
    ASSERT_EQ(DosLockDirectory(fs, "C:\\NET", "QLN.LCK", 0), kOk);
    ASSERT_GE(fs.lockFd, 0);
    ASSERT_EQ(DosWriteLockRecord(fs, "; the holder's record\n", false), kOk);
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
    EXPECT_EQ(stdfs::hard_link_count(root_ / "Net/7.MSG"), 1u);
    EXPECT_EQ(Read("Net/qln.lck"), "; the holder's record\n");
    DosReleaseLock(fs);
  }
  umask(mask);
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

// Run as root: a lock file of another user (neither the running user nor the directory's owner)
// is replaced, and a user outside the mail system cannot open the lock file to hold it.
TEST_F(DosFsTest, AnotherUserCanNeitherHoldNorPlantTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take other ids";
  const stdfs::path lock = root_ / "Net/qln.lck";
  std::ofstream(lock) << "planted";
  ASSERT_EQ(chown(lock.c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 0), kOk);
  ASSERT_GE(fs_.lockFd, 0);
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the planted file was kept";
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  DosReleaseLock(fs_);

  // Another user, who may read the rest of the directory, may not open the lock file.
  Write("Net/open.txt", "x");
  ASSERT_EQ(chmod(Host("Net/open.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Host("Net").c_str(), 0755), 0);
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

// Run as root: the lock file of another user of the mail system (the directory's group, in a
// directory that group may write) is the lock, held or not: a run waits for it and never replaces
// it under its holder. Granting anything to others, it is replaced.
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

  ASSERT_EQ(chmod(lock.c_str(), 0664), 0);  // open to others: not the mail system's
  ASSERT_EQ(DosLockDirectory(fs_, "C:\\NET", "QLN.LCK", 0), kOk);
  ASSERT_EQ(stat(lock.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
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
