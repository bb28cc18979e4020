// The table from host errno values to DOS error numbers.
#include <cerrno>

#include <gtest/gtest.h>

#include "dosfs/doserror.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST(DosErrorTest, ErrnoTable) {
  struct Case {
    int err;
    int dos;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},   {EISDIR, 5},  {EROFS, 5},    {EBUSY, 32},   {ETXTBSY, 32},
      {EEXIST, 80}, {EIO, 100},   {ENOSPC, 101}, {EDQUOT, 101},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

// A write that fails for want of room, whatever the host calls it (a file size limit too), or for
// an input/output error is a full disk; a refusal stays one.
TEST(DosErrorTest, WriteErrors) {
  for (int err : {ENOSPC, EDQUOT, EFBIG, EIO}) EXPECT_EQ(DosWriteErrorFromErrno(err), 101) << err;
  EXPECT_EQ(DosWriteErrorFromErrno(EACCES), 5);
  EXPECT_EQ(DosWriteErrorFromErrno(EROFS), 5);
}

}  // namespace
}  // namespace qln
