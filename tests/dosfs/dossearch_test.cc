// The search along a directory list, and the environment in DOS form.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dosenv.h"
#include "dosfs/dossearch.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

TEST_F(DosFsTest, FileSearchTriesTheNameThenEachDirectoryInOrder) {
  for (const char* dir : {"A", "B", "D"}) stdfs::create_directory(root_ / dir);
  Write("B/Qln.Cfg", "b");
  Write("D/qln.cfg", "d");
  Write("top.cfg", "top");
  Write("A/here.cfg", "here");
  stdfs::create_directory(root_ / "A/QLN.CFG");  // a directory of that name does not count

  struct Case {
    const char* name;
    const char* list;
    const char* found;
  } cases[] = {
      {"QLN.CFG", "C:\\A;C:\\B;C:\\D", "C:\\B\\QLN.CFG"},
      {"QLN.CFG", "C:\\NOPE;;C:\\D\\;C:\\B", "C:\\D\\QLN.CFG"},
      {"HERE.CFG", "C:\\B", "HERE.CFG"},  // the name itself, relative, comes first
      {"C:\\B\\QLN.CFG", "C:\\D", "C:\\B\\QLN.CFG"},
      {"TOP.CFG", "C:\\A;C:", "C:TOP.CFG"},  // no "\" after a drive
      {"QLN.CFG", "C:\\A;C:\\NOPE", ""},
      {"QLN.CFG", "", ""},
  };
  stdfs::current_path(root_ / "A");
  for (const Case& c : cases) {
    EXPECT_EQ(FileSearch(fs_, c.name, c.list), c.found) << c.name << " along " << c.list;
  }
}

TEST(DosEnvironmentTest, PathInDosFormOthersAsTheyAre) {
  std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/opt/qln/bin::/bin", 1);
  setenv("QLN", "C:\\QLN;D:\\ETC:X", 1);
  unsetenv("POINTNET");
  const Environment env = ReadEnvironment();
  EXPECT_EQ(env.path, "/usr/bin;/opt/qln/bin;.;/bin");
  EXPECT_EQ(env.qln, "C:\\QLN;D:\\ETC:X");
  EXPECT_EQ(env.pointNet, "");
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("QLN");
}

}  // namespace
}  // namespace qln
