// Files of the program's own that grow at their end: created exclusively, never through a link,
// each line added in one write, counted by the test mode.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dosappend.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST_F(DosFsTest, AJournalGrowsAtItsEndOnlyAndIsNeverReachedThroughALink) {
  DosFile j;
  ASSERT_EQ(DosOpenAppending(fs_, "C:\\NET\\NOTIFIED.JNL", j), kOk);
  EXPECT_EQ(j.hostPath, Host("Net/notified.jnl"));
  ASSERT_EQ(DosAppend(j, "2:280/10.0 2027-01-03 decided\n", true), kOk);
  ASSERT_EQ(DosAppend(j, "2:280/10.0 2027-01-03 17\n", false), kOk);
  EXPECT_EQ(test_.appends, 2u);
  ASSERT_EQ(DosClose(j), kOk);
  // Opened again, it keeps what it held and grows after it.
  ASSERT_EQ(DosOpenAppending(fs_, "C:\\NET\\NOTIFIED.JNL", j), kOk);
  ASSERT_EQ(DosAppend(j, "more\n", false), kOk);
  EXPECT_EQ(Read("Net/notified.jnl"),
            "2:280/10.0 2027-01-03 decided\n2:280/10.0 2027-01-03 17\nmore\n");
  ASSERT_EQ(DosEmpty(j), kOk);
  ASSERT_EQ(DosAppend(j, "after\n", false), kOk);
  EXPECT_EQ(Read("Net/notified.jnl"), "after\n");
  ASSERT_EQ(DosClose(j), kOk);

  // A link, a second name of another file, a FIFO and a directory are left as they are.
  Write("victim.txt", "keep me");
  stdfs::create_symlink(Host("victim.txt"), root_ / "Net/link.jnl");
  ASSERT_EQ(link(Host("victim.txt").c_str(), Host("Net/hard.jnl").c_str()), 0);
  for (const char* name : {"C:\\NET\\LINK.JNL", "C:\\NET\\HARD.JNL", "C:\\NET\\FIFO.MSG"}) {
    DosFile f;
    EXPECT_EQ(DosOpenAppending(fs_, name, f), kNotRegularFile) << name;
    EXPECT_EQ(f.fd, -1);
  }
  DosFile f;
  EXPECT_EQ(DosOpenAppending(fs_, "C:\\NET\\SUB.MSG", f), kAccessDenied);
  EXPECT_EQ(DosOpenAppending(fs_, "C:\\NOPE\\X.JNL", f), kPathNotFound);
  EXPECT_EQ(Read("victim.txt"), "keep me");
  EXPECT_TRUE(stdfs::is_fifo(root_ / "Net/fifo.msg"));
}

}  // namespace
}  // namespace qln
