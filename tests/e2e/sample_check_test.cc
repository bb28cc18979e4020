// The sample system, made as examples/run-sample makes it: qln --check finds both of its
// configurations clean.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace qln::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the built program with --check on a fresh copy of the sample system and on the Debian
// example configuration, and judges it by its exit status, its output and the files it leaves.
// SetUp must succeed first, since Run changes into the copied folder. Run sends both output
// streams to files there, and the tests fetch them through Read, so each run overwrites what the
// last one left.
class SampleSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.keepOnFailure = true;
    fs::copy(QLN_SOURCE_DIR "/examples/system", root_, fs::copy_options::recursive);
    ASSERT_EQ(std::system(("'" QLN_MAKE_SAMPLE "' '" + root_ + "'").c_str()), 0);
  }

  /// Runs the program in the sample's folder with the environment run-sample gives it.
  int Run(const std::string& args) {
    // The words are pasted into a shell command: single quotes keep the backslash of C:\QLN and
    // any blanks in paths, while args goes in unquoted, so a caller quotes its own paths. env -i
    // drops the test's own environment.
    std::string cmd = "cd '" + root_ + "' && env -i QLN_DRIVE_C='" + root_ +
                      "' QLN='C:\\QLN' POINTNET=999 PATH='" QLN_ERROR_DAT_DIR "' '" QLN_BINARY
                      "' " +
                      args + " > stdout.txt 2> stderr.txt";
    int status = std::system(cmd.c_str());
    // -1 means the shell itself did not end normally or could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test_support::TempDir tmp_{"sample"};
  // Must stay declared after tmp_, from which it is initialised.
  std::string root_ = (tmp_.path / "sample").string();
};

TEST_F(SampleSystem, BothConfigurationsAreCleanUnderCheck) {
  for (const char* config : {"QLN.CFG", "INTERACT.CFG"}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(Run(std::string("--check ") + config), 0) << Read("stdout.txt");
    EXPECT_EQ(Read("stderr.txt"), "");
    const std::string out = Read("stdout.txt");
    EXPECT_NE(out.find("\nNo warnings.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  line  1  netmail directory: \"C:\\NETMAIL\"\n           host " + root_ +
                       "/netmail: a directory, can be read and written\n"),
              std::string::npos)
        << out;
  }
  // A check leaves neither a run lock nor a report behind.
  EXPECT_FALSE(fs::exists(root_ + "/netmail/qln.lck"));
  EXPECT_FALSE(fs::exists(root_ + "/reports/hold.asc"));
}

// The configuration for Debian's layout reads as meant: every line where it belongs, its
// addresses whole; here its paths are not there, and only they are warned of.
TEST_F(SampleSystem, TheDebianExampleHasNoWarningButOfItsPaths) {
  Run(std::string("--check '" QLN_SOURCE_DIR "/examples/debian/QLN.CFG'"));
  const std::string out = Read("stdout.txt");
  for (const char* shown :
       {"  line  1  netmail directory: \"/var/spool/ftn/netmail\"\n",
        "  line  6  own address: 2:280/5.0\n", "  line 19  FLAGS text of notifications: \"\"\n",
        "  line 23  NotifyEvery (days between two notifications): 1\n",
        "Data directory /var/lib/qln ", "Name list "})
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\nin\n" << out;
  // The 11 skipped below is the length of the heading with both its line feeds; without a heading
  // the loop body never runs.
  std::size_t at = out.find("\nWarnings:\n");
  for (std::size_t line = at == std::string::npos ? out.size() : at + 11; line < out.size();) {
    std::size_t end = out.find('\n', line);
    // On a last line without a line feed, end is npos and substr stops at the end of the text.
    const std::string warning = out.substr(line, end - line);
    EXPECT_TRUE(warning.find("/var/") != std::string::npos ||
                warning.find("/etc/") != std::string::npos ||
                warning.find("ERROR.DAT") != std::string::npos)
        << warning;
    line = end == std::string::npos ? out.size() : end + 1;
  }
}

}  // namespace
}  // namespace qln::e2e
