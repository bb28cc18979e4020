// Files found along QLN and PATH in directories deeper than any text holds: the path found is
// used whole, so the file that was found is the file that is read.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "console/errors.h"
#include "notify/name_list.h"
#include "report/run_state.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

namespace fs = std::filesystem;
using FoundPaths = test_support::RunFixture;

/// A directory below the scratch directory whose host path is longer than 300 characters.
std::string DeepDirectory(const fs::path& top) {
  std::string deep = top.string();
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  fs::create_directories(deep);
  return deep;
}

TEST_F(FoundPaths, ANameListInADeepDirectoryIsRead) {
  const std::string deep = DeepDirectory(dir_);
  Put(deep.substr(dir_.string().size() + 1) + "/NAMES.QLN", "2:280/10.0 Hub Ten\r\n");
  SetEnv("QLN", deep);
  run().settings.searchVariable = "QLN";
  ReadNameList(run().console, run().settings.searchVariable, run().settings.configPath,
               run().names);  // a cut path would be "Error 2 reading ..., exiting...": ProgramEnd
  EXPECT_TRUE(run().names.found);
  EXPECT_EQ(run().names.entry.size(), 1u);
  EXPECT_EQ(run().names.entry[0].name.str(), "Hub Ten");
}

TEST_F(FoundPaths, ErrorTextsInADeepDirectoryAreRead) {
  const std::string deep = DeepDirectory(dir_);
  std::string record(36, '\0');
  record[0] = 4;
  record.replace(1, 4, "Deep");
  Put(deep.substr(dir_.string().size() + 1) + "/ERROR.DAT", record);
  SetEnv("PATH", deep);
  // A cut path would make the first error text a fatal error of its own.
  EXPECT_EQ(ErrorTextFor(con(), 1).str(), "Deep");
}

}  // namespace
}  // namespace qln
