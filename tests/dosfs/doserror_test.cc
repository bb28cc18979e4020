// The table from host errno values to DOS error numbers.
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

}  // namespace
}  // namespace qln
