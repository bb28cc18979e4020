// The run lock and the record its holder keeps.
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
