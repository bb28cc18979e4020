// The name list: entry lines with their options, comments, the file and entries beyond the 350th.
#include "notify/name_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "report/run_state.h"
#include "tests/support/temp_dir.h"

namespace qln {
namespace {

std::string Addr(const NodeAddress& a) { return FormatNodeAddress(a).str(); }

struct LineCase {
  std::string line;
  std::string name;
  bool writeMsg;
  bool hasAka;
  std::string address;
  std::string aka;  // slot n of the AKA table afterwards
};

TEST(NameLine, NamesOptionsAndAddresses) {
  const std::string longName(60, 'n');
  const std::vector<LineCase> cases = {
      {"2:280/5.0 Joe  Bloggs", "Joe  Bloggs", false, false, "2:280/5.0", "0:0/0.0"},
      {"", "", false, false, "0:0/0.0", "0:0/0.0"},
      {"2:280/5.3", "", false, false, "2:280/5.3", "0:0/0.0"},
      // The option is cut out alone: the blanks on both sides stay.
      {"2:280/5.0 Joe  /WRITEMSG  Bloggs", "Joe    Bloggs", true, false, "2:280/5.0", "0:0/0.0"},
      {"2:280/5.0 Joe /writemsg /Aka 2:280/6.1", "Joe  ", true, true, "2:280/5.0", "2:280/6.1"},
      {"2:280/5.0 X /WRITEMSG /WRITEMSG", "X  /WRITEMSG", true, false, "2:280/5.0", "0:0/0.0"},
      // Cut to 51 first; the option beyond is still seen on the whole line.
      {"2:280/5.0 " + longName + " /WRITEMSG", std::string(51, 'n'), true, false, "2:280/5.0",
       "0:0/0.0"},
      // Text after the AKA address within its 20 characters spoils its point.
      {"2:280/5.0 Joe /AKA 2:280/6.3 /WRITEMSG", "Joe ", true, true, "2:280/5.0", "2:280/6.0"},
      {"2:280/5.0 Joe /AKA", "Joe ", false, true, "2:280/5.0", "0:0/0.0"},
      // Three parts mean point 0, in the entry and after /AKA; a domain is left out.
      {"2:250/20 Andy", "Andy", false, false, "2:250/20.0", "0:0/0.0"},
      {"2:250/20@fidonet Andy /AKA 2:250/21@fidonet", "Andy ", false, true, "2:250/20.0",
       "2:250/21.0"},
      {"2:280/5.0 Joe /AKA 2:280/6 /WRITEMSG", "Joe ", true, true, "2:280/5.0", "2:280/6.0"},
      // A tab joins the address and the first name word.
      {"2:280/5.3\tJoe Bloggs", "Bloggs", false, false, "2:280/5.0", "0:0/0.0"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const NameEntry e = ParseNameLine(c.line);
    EXPECT_EQ(e.name.str(), c.name);
    EXPECT_EQ(e.writeMsg, c.writeMsg);
    EXPECT_EQ(e.hasAka, c.hasAka);
    EXPECT_EQ(Addr(e.address), c.address);
    EXPECT_EQ(Addr(e.aka), c.aka);
  }
}

class NameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    run_ = std::make_unique<qln::Run>();
    // The list the environment gave: QLN, as the program read it when it started.
    run_->console.machine.environment.qln = "C:\\NOWHERE;" + dir_;
    run_->settings.searchVariable = "QLN";
  }

  void WriteNames(const std::string& bytes) {
    std::ofstream(dir_ + "/NAMES.QLN", std::ios::binary) << bytes;
  }

  test_support::TempDir tmp_{"names"};  ///< removed after the test
  std::string dir_ = tmp_.path.string();
  std::unique_ptr<qln::Run> run_;
};

TEST_F(NameFile, CommentsAreSkippedOtherLinesAreEntries) {
  WriteNames(
      "; downlinks\r\n"
      " ;2:280/9.0 not a comment\r\n"
      "\r\n"
      "2:280/5.0 Joe\r"
      "1:105/42.0 Last line without an end");
  ReadNameList(run_->console, run_->settings.searchVariable, run_->settings.configPath,
               run_->names);
  const NameList& n = run_->names;
  EXPECT_TRUE(n.found);
  ASSERT_EQ(n.entry.size(), 4u);
  EXPECT_EQ(n.entry[0].name.str(), "not a comment");
  EXPECT_EQ(Addr(n.entry[0].address), "0:280/9.0");
  EXPECT_EQ(n.entry[1].name.str(), "");
  EXPECT_EQ(Addr(n.entry[1].address), "0:0/0.0");
  EXPECT_EQ(n.entry[2].name.str(), "Joe");
  EXPECT_EQ(n.entry[3].name.str(), "Last line without an end");
  EXPECT_EQ(Addr(n.entry[3].address), "1:105/42.0");
}

// The list has no fixed size: entries beyond the 350th keep their names, marks and AKAs.
TEST_F(NameFile, EveryEntryIsKept) {
  std::string file = "; 400 entry lines follow\r\n";
  for (int i = 1; i <= 400; ++i)
    file += "2:280/" + std::to_string(i) + ".0 Node " + std::to_string(i) +
            (i == 351 ? " /WRITEMSG /AKA 2:280/1.1" : "") + "\r\n";
  WriteNames(file);
  ReadNameList(run_->console, run_->settings.searchVariable, run_->settings.configPath,
               run_->names);
  const NameList& n = run_->names;
  ASSERT_EQ(n.entry.size(), 400u);
  for (int i : {1, 350, 351, 352, 400}) {
    SCOPED_TRACE(i);
    const NameEntry& e = n.entry[static_cast<std::size_t>(i - 1)];  // line i
    // The options are cut out of the name alone: their blanks stay.
    EXPECT_EQ(e.name.str(), "Node " + std::to_string(i) + (i == 351 ? "  " : ""));
    EXPECT_EQ(Addr(e.address), "2:280/" + std::to_string(i) + ".0");
    EXPECT_EQ(e.writeMsg, i == 351);
    EXPECT_EQ(e.hasAka, i == 351);
  }
  EXPECT_EQ(Addr(n.entry[350].aka), "2:280/1.1");
}

TEST_F(NameFile, AMissingFileGivesNoEntries) {
  run_->names.entry.resize(7);
  ReadNameList(run_->console, run_->settings.searchVariable, run_->settings.configPath,
               run_->names);
  EXPECT_FALSE(run_->names.found);
  EXPECT_EQ(run_->names.entry.size(), 0u);
}

}  // namespace
}  // namespace qln
