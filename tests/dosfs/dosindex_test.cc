// The directory indexes: the directories they hold open, bounded, and closed with the layer.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dosfile.h"
#include "tests/dosfs/dosfs_fixture.h"

namespace qln {
namespace {

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(DosFsTest, DirectoriesHeldOpenAreBoundedFollowTheirIndexAndCloseWithTheLayer) {
  const std::size_t before = OpenDescriptors();
  const int dirs = static_cast<int>(kMaxHeldDirectories) + 8;
  {
    DosFs fs;
    SameDrives(fs);
    for (int d = 0; d < dirs; ++d) {
      const std::string dir = std::string("D").append(std::to_string(d));
      stdfs::create_directory(root_ / dir);
      Write(dir + "/File.Bin", std::string(static_cast<std::size_t>(d), 'x'));
    }
    for (int d = 0; d < dirs; ++d) {  // those beyond the bound are looked at by path
      std::int64_t size = -1;
      bool readOnly = true;
      std::string dos = "C:\\d";  // small letters: the lookup finds the capitals
      dos += std::to_string(d);
      dos += "\\FILE.BIN";
      ASSERT_EQ(DosLookAtRegular(fs, dos, size, readOnly), kOk);
      EXPECT_EQ(size, d);
      EXPECT_FALSE(readOnly);
      if (d == 0) {
        EXPECT_EQ(fs.heldDirectories, 1u) << "the drive's directory is held too";
      }
    }
    EXPECT_EQ(fs.heldDirectories, kMaxHeldDirectories);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories);

    // A file renamed to another case behind the layer's back is found again, and the index
    // read afresh holds its directory in place of the one it held.
    stdfs::rename(root_ / "D1/File.Bin", root_ / "D1/file.bin");
    std::int64_t size = -1;
    bool readOnly = false;
    EXPECT_EQ(DosLookAtRegular(fs, "C:\\D1\\FILE.BIN", size, readOnly), kOk);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories);
    // A directory that went away is let go.
    stdfs::remove_all(root_ / "D2");
    EXPECT_EQ(DosLookAtRegular(fs, "C:\\D2\\FILE.BIN", size, readOnly), kPathNotFound);
    EXPECT_EQ(fs.heldDirectories, kMaxHeldDirectories - 1);
    EXPECT_EQ(OpenDescriptors(), before + kMaxHeldDirectories - 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace qln
