// Whole files written under a temporary name: replaced at the commit, published without
// replacing anything, and the leftovers of a killed run removed.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosfs/doslist.h"
#include "dosfs/dostemp.h"
#include "tests/dosfs/dosfs_fixture.h"
#include "tests/support/dos_files.h"

namespace qln {
namespace {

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

// What --check is told of a file the run would write: a directory at the name and a directory
// the run may not write are told apart, though writing either ends with error 5.
TEST_F(DosFsTest, ALookAtAWriteTargetTellsADirectoryFromOneThatCannotBeWritten) {
  EXPECT_EQ(DosLookAtWriteTarget(fs_, "C:\\NET\\NEW.MSG"), WriteTargetLook::kWritable);
  EXPECT_EQ(DosLookAtWriteTarget(fs_, "C:\\NET\\FIFO.MSG"), WriteTargetLook::kWritable);
  EXPECT_EQ(DosLookAtWriteTarget(fs_, "C:\\NET\\SUB.MSG"), WriteTargetLook::kDirectory);
  EXPECT_EQ(DosLookAtWriteTarget(fs_, "C:\\NOPE\\NEW.MSG"), WriteTargetLook::kNoDirectory);
  stdfs::permissions(root_ / "Net/sub.msg", stdfs::perms(0555));
  if (geteuid() != 0) {  // root may write any directory
    EXPECT_EQ(DosLookAtWriteTarget(fs_, "C:\\NET\\SUB.MSG\\NEW.MSG"),
              WriteTargetLook::kDirectoryNotWritable);
  }
  stdfs::permissions(root_ / "Net/sub.msg", stdfs::perms(0755));
}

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

// A temporary file of the program whose writer has gone is removed, whatever its age; one whose
// writer still holds it (a run paused at a key or stopped, its file hours old) stays, and so does
// anything of another naming, a link, and a file changed in the last two seconds.
TEST_F(DosFsTest, TemporaryFilesLeftByAWriterThatHasGoneAloneAreRemoved) {
  auto age = [&](const std::string& rel, long seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
  };
  // A live writer's file, in another process, as another run holds it (made first: its creation
  // tidies the directory).
  DosFs writer;
  SameDrives(writer);
  DosFile held;
  ASSERT_EQ(DosCreateTemporary(writer, "C:\\NET\\", held), kOk);
  age("Net/" + stdfs::path(held.hostPath).filename().string(), 3600);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock goes with the descriptor, which the child shares: it holds it while it waits.
    close(ready[1]);
    char c;
    (void)!read(ready[0], &c, 1);
    _exit(0);
  }
  close(ready[0]);
  DosClose(held);  // only the child's copy of the descriptor holds the lock now
  Write("Net/.qln-0badf00d.tmp", "");
  age("Net/.qln-0badf00d.tmp", 3600);
  Write("Net/.qln-hold.asc-12345678.tmp", "");
  age("Net/.qln-hold.asc-12345678.tmp", 5);
  Write("Net/.qln-fresh.tmp", "");
  Write("Net/.other-0badf00d.tmp", "");
  age("Net/.other-0badf00d.tmp", 3600);
  stdfs::create_symlink("7.MSG", root_ / "Net/.qln-link.tmp");
  age("Net/.qln-link.tmp", 3600);

  EXPECT_EQ(DosRemoveStaleTemporaries(fs_, "C:\\NET\\"), 2);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/.qln-0badf00d.tmp"));
  EXPECT_FALSE(stdfs::exists(root_ / "Net/.qln-hold.asc-12345678.tmp"));
  EXPECT_TRUE(stdfs::exists(held.hostPath)) << "a live writer's file";
  EXPECT_TRUE(stdfs::exists(root_ / "Net/.qln-fresh.tmp"));
  EXPECT_TRUE(stdfs::exists(root_ / "Net/.other-0badf00d.tmp"));
  EXPECT_TRUE(stdfs::is_symlink(root_ / "Net/.qln-link.tmp"));
  EXPECT_EQ(Read("Net/7.MSG"), "7.MSG");
  EXPECT_EQ(DosRemoveStaleTemporaries(fs_, "C:\\NOPE\\"), 0);

  // Its writer gone, the next run removes it.
  close(ready[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  DosFs later;
  SameDrives(later);
  EXPECT_EQ(DosRemoveStaleTemporaries(later, "C:\\NET\\"), 1);
  EXPECT_FALSE(stdfs::exists(held.hostPath));
}

// One holder at a time: a second holder waits and gives up after its wait; the lock is free
// again once the first gives it back. A missing directory has nothing to lock.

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

// Run as root: a replaced file keeps its owner, group and permission bits (the BBS user that shows
// a report goes on reading it); a file made in a directory of another user is that user's, with
// the directory's group.
TEST_F(DosFsTest, ReplacedAndCreatedFilesKeepTheirOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kBbsUser = 4242;
  constexpr gid_t kBbsGroup = 4343;
  stdfs::create_directory(root_ / "Out");
  Write("Out/hold.ans", "old");
  ASSERT_EQ(chown(Host("Out/hold.ans").c_str(), kBbsUser, kBbsGroup), 0);
  ASSERT_EQ(chmod(Host("Out/hold.ans").c_str(), 0640), 0);
  stdfs::create_directory(root_ / "Bbs");
  ASSERT_EQ(chown(Host("Bbs").c_str(), kBbsUser, kBbsGroup), 0);
  struct Case {
    const char* path;
    const char* host;
    uid_t owner;
    gid_t group;
    mode_t mode;  // 0: whatever the umask gives
  } cases[] = {
      {"C:\\OUT\\HOLD.ANS", "Out/hold.ans", kBbsUser, kBbsGroup, 0640},
      {"C:\\BBS\\HOLD.ASC", "Bbs/hold.asc", kBbsUser, kBbsGroup, 0},
      {"C:\\OUT\\HOLD.ASC", "Out/hold.asc", 0, 0, 0},  // root's own directory: root's file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosFile f;
    ASSERT_EQ(DosCreateReplacing(fs_, c.path, f), kOk);
    ASSERT_EQ(DosWrite(f, "new", 3), kOk);
    ASSERT_EQ(DosCommit(fs_, f), kOk);
    struct stat st;
    ASSERT_EQ(stat(Host(c.host).c_str(), &st), 0);
    EXPECT_EQ(Read(c.host), "new");
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    if (c.mode != 0) {
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
  }
}

// Run as a user of the mail group (not root): a replaced file keeps its group, which the user may
// give, though not its owner, which it may not.
TEST_F(DosFsTest, AReplacedFileKeepsAGroupTheUserBelongsTo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take other ids";
  constexpr uid_t kUser = 4242;
  constexpr gid_t kOwnGroup = 4242, kMailGroup = 4343;
  stdfs::create_directory(root_ / "Shared");
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Host("Shared").c_str(), 0777), 0);
  Write("Shared/names.txt", "old");
  ASSERT_EQ(chown(Host("Shared/names.txt").c_str(), 4244, kMailGroup), 0);
  ASSERT_EQ(chmod(Host("Shared/names.txt").c_str(), 0664), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {kMailGroup};
    if (setgroups(1, groups) != 0 || setgid(kOwnGroup) != 0 || setuid(kUser) != 0) _exit(2);
    DosFs fs;
    DosSetDrive(fs, 'C', root_.string());
    DosFile f;
    if (DosCreateReplacing(fs, "C:\\SHARED\\NAMES.TXT", f) != kOk) _exit(3);
    if (DosWrite(f, "new", 3) != kOk || DosCommit(fs, f) != kOk) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0)
      << "2: the ids could not be taken; 3, 4: the replacement failed";
  struct stat st;
  ASSERT_EQ(stat(Host("Shared/names.txt").c_str(), &st), 0);
  EXPECT_EQ(Read("Shared/names.txt"), "new");
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(st.st_gid, kMailGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A notification is a file for the tosser to change: in a directory whose group may write it, the
// group may write the new file too, whatever the umask, and it takes the directory's group.
TEST_F(DosFsTest, AMessageForTheTosserGrantsTheDirectorysGroupWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to a group";
  constexpr gid_t kMailGroup = 4343;
  stdfs::create_directory(root_ / "Mail");
  ASSERT_EQ(chown(Host("Mail").c_str(), 0, kMailGroup), 0);
  ASSERT_EQ(chmod(Host("Mail").c_str(), 02775), 0);
  stdfs::create_directory(root_ / "Private");
  ASSERT_EQ(chmod(Host("Private").c_str(), 0755), 0);
  const mode_t mask = umask(022);  // as cron and systemd run
  struct Case {
    const char* dir;
    const char* name;
    gid_t group;
    mode_t mode;
  } cases[] = {{"C:\\MAIL\\", "C:\\MAIL\\2.MSG", kMailGroup, 0664},
               {"C:\\PRIVATE\\", "C:\\PRIVATE\\2.MSG", 0, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    DosFile f;
    ASSERT_EQ(DosCreateTemporary(fs_, c.dir, f), kOk);
    ASSERT_EQ(DosWrite(f, "msg", 3), kOk);
    ASSERT_EQ(DosPublish(fs_, f, c.name), kOk);
    struct stat st;
    ASSERT_EQ(stat(f.hostPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  umask(mask);
}

}  // namespace
}  // namespace qln
