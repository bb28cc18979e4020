// The colour scheme read from COLORS.QLN.
#include "console/colours.h"

#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "console/errors.h"
#include "console/runlog.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

using test_support::ExpectFatal;
using test_support::ExpectProgramEnd;
using test_support::RunFixture;
namespace fs = std::filesystem;

class ColourTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    SetEnv("QLN", "C:\\");
    run().settings.searchVariable = "QLN";
    run().settings.reportBaseName = "C:\\HOLD";
    con().log.enabled = true;
    OpenRunLog(con().log, con().machine.fs, run().settings.reportBaseName);
  }

  std::string Log() {
    CloseRunLog(con().log, con().machine.fs);
    return Read("hold.rep");
  }
};

struct Entry {
  int zone, node, size;
  friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> EntriesOf(const ColourScheme& cs) {
  std::vector<Entry> out;
  for (int i = 0; i < cs.zoneCount; ++i)
    out.push_back({cs.zones[i].zone, cs.zones[i].nodeColour, cs.zones[i].sizeColour});
  return out;
}

TEST_F(ColourTest, FilesAreReadIntoTheScheme) {
  struct Case {
    const char* name;
    std::string file;
    int title, heading, rule, total;
    std::vector<Entry> entries;
  };
  // The low 8 bits of a colour count, and 0 or a result above 15 gives the default: 257 becomes 1,
  // -250 becomes 6, and 256 becomes 0 and so the default. A zone keeps 16 bits, so 65537 is zone
  // 1. In an entry a word that is no number counts as 0, which is why "3\t4\t5", a single word,
  // gives zone 0 with the default colours 12 and 14.
  const Case cases[] = {
      {"empty file", "", 15, 10, 2, 15, {}},
      {"the example", "15  title\r\n10 headings\r\n2 rules\r\n15\r\n; zone node size\r\n2  11  14\r\n1 10 15\r\n",
       15, 10, 2, 15, {{2, 11, 14}, {1, 10, 15}}},
      {"0, 16, 255 and 256 give the defaults", "0\r\n16\r\n255\r\n256\r\n", 15, 10, 2, 15, {}},
      {"257 keeps its low 8 bits, hex and signs", "257\r\n$0C\r\n+3\r\n-250\r\n", 1, 12, 3, 6, {}},
      {"blank lines and tabs before values, second value on a line ignored",
       "\r\n\r\n  \t9 8\r\n\r\n7\r\n6\r\n5\r\n", 9, 7, 6, 5, {}},
      {"file ends within the header", "9\r\n", 9, 10, 2, 15, {}},
      {"entry words: tabs do not separate, missing words are 0, colours 0 and above 15",
       "1\r\n1\r\n1\r\n1\r\n3\t4\t5\r\n7\r\n8 0 16\r\n9 $F 271 extra\r\n65537 x 1\r\n",
       1, 1, 1, 1, {{0, 12, 14}, {7, 12, 14}, {8, 12, 14}, {9, 15, 15}, {1, 12, 1}}},
      {"empty lines and a blank before ';' are entries",
       "1\r\n1\r\n1\r\n1\r\n\r\n ;x\r\n;comment\r\n", 1, 1, 1, 1, {{0, 12, 14}, {0, 12, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("colors.qln", c.file);
    // A count left at 3 would show up as extra entries if loading appended to the table.
    con().colours.zoneCount = 3;  // emptied first
    LoadColourScheme(con(), run().settings.searchVariable);
    const ColourScheme& cs = con().colours;
    EXPECT_EQ(cs.titleColour, c.title);
    EXPECT_EQ(cs.headingColour, c.heading);
    EXPECT_EQ(cs.ruleColour, c.rule);
    EXPECT_EQ(cs.totalColour, c.total);
    EXPECT_EQ(EntriesOf(cs), c.entries);
    con().colours = ColourScheme{};
  }
}

TEST_F(ColourTest, TheLogTellsWhatWasFoundAndHowManyEntries) {
  LoadColourScheme(con(), run().settings.searchVariable);
  // The empty last line counts as an entry and ";x" does not, hence 2 names in the log.
  Put("colors.qln", "1\r\n2\r\n3\r\n4\r\n2 3 4\r\n;x\r\n\r\n");
  LoadColourScheme(con(), run().settings.searchVariable);
  EXPECT_EQ(Log(),
            " x Searching for COLORS.QLN\r\n x COLORS.QLN not found\r\n"
            " x Searching for COLORS.QLN\r\n x C:\\COLORS.QLN found\r\n"
            " x 2 names read from C:\\COLORS.QLN\r\n");
}

TEST_F(ColourTest, EntriesBeyondTheTableReplaceTheLastOne) {
  std::string file = "1\r\n2\r\n3\r\n4\r\n";
  // Zones 1 to 24 fill slots 0 to 23; zones 25, 26 and 27 then land in slot 24 one after another,
  // so 27 remains and the count stays at 25.
  for (int zone = 1; zone <= 27; ++zone) file += std::to_string(zone) + " 9 9\r\n";
  Put("colors.qln", file);
  LoadColourScheme(con(), run().settings.searchVariable);
  ASSERT_EQ(con().colours.zoneCount, 25);
  EXPECT_EQ(con().colours.zones[23].zone, 24);
  EXPECT_EQ(con().colours.zones[24].zone, 27);
  EXPECT_NE(Log().find(" x 25 names read from"), std::string::npos);
}

TEST_F(ColourTest, AHeaderValueThatIsNoNumberIsFatal106) {
  // Header lines are stricter than entry lines: a comma, a comment or trailing letters raise 106
  // here, where an entry takes a bad word as 0.
  for (const char* file : {"15,10\r\n2\r\n2\r\n2\r\n", "15\r\n; comment\r\n", "12abc\r\n"}) {
    SCOPED_TRACE(file);
    Put("colors.qln", file);
    ExpectFatal([&] { LoadColourScheme(con(), run().settings.searchVariable); }, 106, kSrcColours);
  }
}

TEST_F(ColourTest, AFileFoundButNotReadableStopsTheRunWithStatusOne) {
  // A socket named COLORS.QLN is found (it is no directory) but cannot be opened as a file.
  fs::create_directories(dir_ / "q");
  const fs::path here = fs::current_path();
  fs::current_path(dir_ / "q");  // a short socket path, whatever the folder's length
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "colors.qln");
  int bound = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Goes back before the assertion, so a failed bind does not leave the process in the test's
  // folder.
  fs::current_path(here);
  ASSERT_EQ(bound, 0);
  SetEnv("QLN", "C:\\Q");
  ExpectProgramEnd([&] { LoadColourScheme(con(), run().settings.searchVariable); }, 1);
  ::close(sock);
  EXPECT_EQ(ScreenText(), "Error reading C:\\Q\\COLORS.QLN, exiting...");
  EXPECT_EQ(CellAt(con().machine.screen, 1, 1).attr, 0x0C);
  EXPECT_EQ(Log(), " x Searching for COLORS.QLN\r\n x C:\\Q\\COLORS.QLN found\r\n");
  EXPECT_EQ(con().colours.titleColour, 15);
}

TEST_F(ColourTest, TheLastEntryOfAZoneWins) {
  Put("colors.qln", "1\r\n1\r\n1\r\n1\r\n2 3 4\r\n5 6 7\r\n2 8 9\r\n");
  LoadColourScheme(con(), run().settings.searchVariable);
  const ZoneColour* z = ColoursFor(con().colours, 2);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->nodeColour, 8);
  EXPECT_EQ(z->sizeColour, 9);
  EXPECT_EQ(ColoursFor(con().colours, 5)->nodeColour, 6);
  EXPECT_EQ(ColoursFor(con().colours, 3), nullptr);
}

// Colours 8 to 15 are the colour 8 lower with parameter 1 for the bright bit: 14 is 8 + 6, and PC
// colour 6 is ANSI yellow, 33. The leading 0 in the others clears a bright bit left by earlier
// output.
TEST_F(ColourTest, ColourNumbersGiveTheirSequences) {
  EXPECT_EQ(ColourTable(0), "\x1b[0;30m");
  EXPECT_EQ(ColourTable(7), "\x1b[0;37m");
  EXPECT_EQ(ColourTable(8), "\x1b[1;30m");
  EXPECT_EQ(ColourTable(14), "\x1b[1;33m");
  EXPECT_EQ(ColourTable(15), "\x1b[1;37m");
}

}  // namespace
}  // namespace qln
