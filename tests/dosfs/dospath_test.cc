// Paths: DOS path texts mapped to existing host names, drives, relative paths, and entries changed
// behind the layer's back.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dosfile.h"
#include "dosfs/dospath.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST_F(DosFsTest, MapsDosPathsToExistingHostNames) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\NET\\7.MSG", Host("Net/7.MSG")},
      {"c:/net//8.MSG", Host("Net/8.msg")},  // either separator, empty parts collapse
      {"C:\\\\Net\\\\9.MSG\\", Host("Net/9.Msg")},
      {"C:\\NET\\AB.TXT", Host("Net/AB.txt")},  // exact spelling wins
      {"C:\\NET\\ab.txt", Host("Net/ab.txt")},
      {"C:\\NET\\aB.TXT", Host("Net/AB.txt")},  // else the first variant in byte order
      {"C:\\NET\\SUB.MSG\\..\\7.msg", Host("Net/7.MSG")},
      {"C:\\..\\..\\NET\\7.MSG", Host("Net/7.MSG")},  // ".." never leaves the drive
      {"C:\\NET\\NEW.MSG", Host("Net/NEW.MSG")},      // a missing name stays as given
      {"C:\\NOPE\\X\\Y", Host("NOPE/X/Y")},
      {"C:", root_.string()},
      {"C:\\", root_.string()},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(fs_, c.dos), c.host) << c.dos;
}

TEST_F(DosFsTest, DrivesAndRelativePaths) {
  EXPECT_EQ(HostPath(fs_, "Q:\\"), "/");  // a drive a test did not set stands for the root
  EXPECT_EQ(HostPath(fs_, "\\"), "/");
  DosSetDrive(fs_, 'q', root_.string() + "/Net/");
  EXPECT_EQ(HostPath(fs_, "q:\\7.msg"), Host("Net/7.MSG"));

  stdfs::current_path(root_);
  EXPECT_EQ(HostPath(fs_, "NET\\8.MSG"), Host("Net/8.msg"));
  EXPECT_EQ(HostPath(fs_, ".\\net\\..\\NET\\9.MSG"), Host("Net/9.Msg"));
  EXPECT_EQ(OpenResult("net/readme.TXT"), kOk);
}

// The drives are QLN_DRIVE_X of the environment as the run read it, taken once: a relative one
// against the current directory, an empty or missing one as the root.
TEST(DosDrivesTest, TakenOnceFromTheEnvironmentAsTheRunReadIt) {
  test_support::TempDir tmp{"drives"};
  stdfs::create_directory(tmp.path / "Net");
  const stdfs::path cwd = stdfs::current_path();
  stdfs::current_path(tmp.path);
  setenv("QLN_DRIVE_Q", "Net/", 1);
  setenv("QLN_DRIVE_R", "", 1);
  unsetenv("QLN_DRIVE_S");
  DosFs fs;
  DosTakeDrives(fs, ReadEnvironment());
  EXPECT_EQ(HostPath(fs, "Q:\\X"), (tmp.path / "Net/X").string());
  EXPECT_EQ(HostPath(fs, "R:\\X"), "/X");
  EXPECT_EQ(HostPath(fs, "S:X"), "/X");
  setenv("QLN_DRIVE_S", "/nowhere", 1);
  EXPECT_EQ(HostPath(fs, "s:\\X"), "/X");
  DosFs worker;  // a layer of another thread: the drives as this one took them
  DosStartLayerLike(worker, fs);
  EXPECT_EQ(HostPath(worker, "Q:\\X"), (tmp.path / "Net/X").string());
  EXPECT_EQ(worker.currentDir, tmp.path.string());
  for (const char* name : {"QLN_DRIVE_Q", "QLN_DRIVE_R", "QLN_DRIVE_S"}) unsetenv(name);
  stdfs::current_path(cwd);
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

}  // namespace
}  // namespace qln
