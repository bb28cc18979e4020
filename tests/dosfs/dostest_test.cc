// The file layer's test mode: faults given in place of the host's answer, by call, path text and
// occurrence, and the counts of files opened and reads asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosfs/doslist.h"
#include "dosfs/dostemp.h"
#include "dosfs/dostest.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST_F(DosFsTest, AFaultStandsInForItsOccurrenceOfTheCallOnPathsContainingItsText) {
  // Each fault gives the call, a text to find in the host path, the occurrence that fails and the
  // error returned. Occurrence 0 fails every match. The text is in the host's spelling: "/8.msg"
  // matches although the test asks for 8.MSG.
  test_.faults = {{DosCall::kOpen, "/8.msg", 2, kSharingViolation},
                  {DosCall::kOpen, "readme", 0, kTooManyOpenFiles}};
  EXPECT_EQ(OpenResult("C:\\NET\\8.MSG"), kOk);
  EXPECT_EQ(OpenResult("C:\\NET\\8.MSG"), kSharingViolation);
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\8.MSG"), kOk);  // the third: only the second fails
  // This path does not contain "/8.msg", so the open neither fails nor adds to that fault's count.
  EXPECT_EQ(OpenResult("C:\\NET\\7.MSG"), kOk);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(OpenResult("C:\\NET\\README.TXT"), kTooManyOpenFiles);
    EXPECT_EQ(DosProbe(fs_, "C:\\NET\\README.TXT"), kTooManyOpenFiles);
  }
  // Probes count as opens: two opens and one probe of 8.MSG make 3. For the readme, two rounds of
  // one open and one probe make 4, failed ones included.
  EXPECT_EQ(test_.faults[0].seen, 3);
  EXPECT_EQ(test_.faults[1].seen, 4);
}

TEST_F(DosFsTest, FaultsOfReadWriteCloseCreateListAndRename) {
  DosFile f;
  ASSERT_EQ(DosOpen(fs_, "C:\\NET\\7.MSG", false, f), kOk);
  char buffer[16];
  // Starts at a value no read into this buffer could give, so the 0 expected below must have been
  // set by the failing read.
  std::size_t got = 99;
  test_.faults = {{DosCall::kRead, "/7.MSG", 1, kDiskRead}};
  EXPECT_EQ(DosRead(f, buffer, sizeof buffer, got), kDiskRead);
  EXPECT_EQ(got, 0u);
  // The failed read did not move the file position: this one still gets all five bytes from the
  // start.
  EXPECT_EQ(DosRead(f, buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(std::string(buffer, got), "7.MSG");
  test_.faults = {{DosCall::kClose, "/7.MSG", 1, kDiskWrite}};
  EXPECT_EQ(DosClose(f), kDiskWrite);
  EXPECT_EQ(f.fd, -1);  // the descriptor went all the same

  // The text matches the temporary name, which carries the target's name in lower case, since the
  // target itself is not created before the commit.
  test_.faults = {{DosCall::kCreate, "/.qln-new.txt-", 1, kAccessDenied}};
  DosFile created;
  EXPECT_EQ(DosCreateReplacing(fs_, "C:\\NET\\NEW.TXT", created), kAccessDenied);
  ASSERT_EQ(DosCreateReplacing(fs_, "C:\\NET\\NEW.TXT", created), kOk);
  test_.faults = {{DosCall::kWrite, "/.qln-new.txt-", 0, kDiskWrite}};
  EXPECT_EQ(DosWrite(created, "x", 1), kDiskWrite);
  DosDiscard(fs_, created);
  EXPECT_FALSE(stdfs::exists(root_ / "Net/new.txt"));

  test_.faults = {{DosCall::kList, "/Net", 1, kAccessDenied}};
  DosDirectory dir;
  std::vector<std::string> names;
  EXPECT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kAccessDenied);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kOk);
  DosCloseDirectory(dir);

  // A rename that fails keeps the target as it was and leaves no temporary file.
  test_.faults = {{DosCall::kRename, "readme.txt", 1, kAccessDenied}};
  DosFile replacing;
  ASSERT_EQ(DosCreateReplacing(fs_, "C:\\NET\\README.TXT", replacing), kOk);
  ASSERT_EQ(DosWrite(replacing, "new", 3), kOk);
  // The failed commit removes the temporary file itself; no DosDiscard follows, yet the loop below
  // finds no ".qln-" name.
  EXPECT_EQ(DosCommit(fs_, replacing), kAccessDenied);
  EXPECT_EQ(Read("Net/readme.txt"), "readme.txt");
  for (const auto& e : stdfs::directory_iterator(root_ / "Net"))
    EXPECT_NE(e.path().filename().string().rfind(".qln-", 0), 0u) << e.path();
}

TEST_F(DosFsTest, CountsTheFilesOpenedAndTheReadsAsked) {
  DosFile f;
  ASSERT_EQ(DosOpen(fs_, "C:\\NET\\7.MSG", false, f), kOk);
  char buffer[4];
  std::size_t got = 0;
  // The file holds five bytes and the buffer four, so this single read leaves one byte for
  // DosRead, which asks twice.
  EXPECT_EQ(DosReadOnce(f, buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(DosRead(f, buffer, sizeof buffer, got), kOk);  // the last byte, then the end
  EXPECT_EQ(DosClose(f), kOk);
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\9.MSG"), kOk);
  EXPECT_EQ(DosProbe(fs_, "C:\\NET\\NONE.MSG"), kFileNotFound);  // nothing opened
  DosDirectory dir;
  std::vector<std::string> names;
  ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kOk);
  EXPECT_EQ(DosOpenEntry(dir, names.front(), f), kOk);
  EXPECT_EQ(DosClose(f), kOk);
  DosCloseDirectory(dir);
  // The three are the open of 7.MSG, the probe of 9.MSG and the entry opened from the listing;
  // listing the directory adds none.
  EXPECT_EQ(test_.opens, 3u);
  EXPECT_EQ(test_.reads, 3u);
}

}  // namespace
}  // namespace qln
