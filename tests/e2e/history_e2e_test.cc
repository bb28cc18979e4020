// The run history end to end: three daily runs of the built program on a small system (a node
// that collects every day but one file, one that never calls, an unlisted one whose file grows),
// the run log's lines, `qln --history` as a table and as a document, the page and the document
// of a run, a database the run may not write (status 3, the file as it was, the report as ever),
// (the store's own tests have the read-only one), and nodelists: an unlisted destination's system
// name, and --check on a marked node that the nodelist lists as down or not at all.
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

using Json = nlohmann::json;

class HistorySystem : public ReportSystem {
 protected:
  /// A file attach of size bytes for node, the message dated on the day of December given.
  void Attach(int number, std::uint16_t node, const std::string& file, std::size_t size, int day) {
    Write("c/files/" + file, std::string(size, 'x'));
    Message m;
    m.toNode = node;
    m.attributes = 0x0110;
    m.subject = "C:\\FILES\\" + file;
    m.date = std::to_string(day) + " Dec 26  08:00:00";
    Write("c/net/" + std::to_string(number) + ".msg", m.Bytes());
  }

  /// The system as it stands on day d (20, 21 or 22 December): node 10 keeps OLD.ZIP and gets
  /// one new file a day, collected the next; node 20 never calls; node 30's file grows.
  void SystemOn(int d) {
    fs::remove_all(root_ + "/c/net");
    fs::create_directories(root_ + "/c/net");
    Attach(1, 10, "OLD.ZIP", 1000, 1);
    Attach(2, 10, "D" + std::to_string(d) + ".ZIP", 100, d);
    Attach(3, 20, "NEVER.ZIP", 500, 1);
    Attach(4, 30, "GROW.ZIP", static_cast<std::size_t>(1000 * (d - 19)), 20);
    fakeTime_ = "2026-12-" + std::to_string(d) + " 12:00:00";
  }

  Config HistoryConfig() const {
    Config config;
    config.keywordLines = {"History C:\\VX\\HISTORY.DB", "HtmlFile C:\\OUT\\QLN.HTML",
                           "JsonFile C:\\OUT\\QLN.JSON"};
    return config;
  }

  void ThreeDays(const Config& config) {
    Write("c/sys/names.qln", "2:280/10.0 Daily Node\r\n2:280/20.0 Silent Node\r\n");
    for (int d = 20; d <= 22; ++d) {
      SystemOn(d);
      ASSERT_EQ(RunQln(config), 0) << d << ": " << StdErr();
    }
  }
};

TEST_F(HistorySystem, ThreeDailyRunsGiveTheTableTheLogAndTheDocument) {
  args_ = "--history";
  ASSERT_EQ(RunQln(HistoryConfig()), 0);
  EXPECT_EQ(Transcript(),
            "No history at " + root_ + "/c/vx/history.db yet: the next run begins it.\n");
  args_ = "";
  ThreeDays(HistoryConfig());
  // The run log of the last run: one line per destination, after the scans.
  const std::string log = Read("c/out/hold.rep");
  for (const char* line :
       {" | 2:280/10.0: waiting since 20-Dec-26, collected last on 22-Dec-26\r\n",
        " | 2:280/20.0: waiting since 20-Dec-26, not collected since then\r\n",
        " | 2:280/30.0: waiting since 20-Dec-26, not collected since then\r\n",
        " x History C:\\VX\\HISTORY.DB written\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_TRUE(Exists("c/vx/history.db"));
  EXPECT_FALSE(Exists("c/vx/history.db-journal"));

  // The table: what waited longest without a collection first, then by address.
  args_ = "--history";
  ASSERT_EQ(RunQln(Config{}), 3) << "the configuration of --history needs its History line";
  ASSERT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
  std::string noRuns;
  for (int i = 0; i < 27; ++i) noRuns += "·";
  // clang-format off
  const std::string table =
      "Address            Name                     First seen Collected      Bytes now    7 days ago   30 days ago  Last 30 days\n"
      "2:280/20.0         Silent Node              20-Dec-26  never                500             -             -  " + noRuns + "███\n"
      "2:280/30.0                                  20-Dec-26  never              3.000             -             -  " + noRuns + "▃▆█\n"
      "2:280/10.0         Daily Node               20-Dec-26  22-Dec-26          1.100             -             -  " + noRuns + "███\n";
  // clang-format on
  EXPECT_EQ(Transcript(), table);
  args_ = "--history --json 2:280/30 9:9/9";
  EXPECT_EQ(RunQln(HistoryConfig()), 3);
  EXPECT_EQ(StdErr(), "qln: 9:9/9.0: the history has nothing of it\n");
  const Json doc = Json::parse(Transcript());
  ASSERT_EQ(doc["destinations"].size(), 1u);
  EXPECT_EQ(doc["destinations"][0]["firstSeen"], "2026-12-20T12:00:00+00:00");
  EXPECT_EQ(doc["destinations"][0]["trend"][27], 1000);
  EXPECT_EQ(doc["destinations"][0]["trend"][29], 3000);

  // The run's own document and page have the history of each destination.
  const Json run = Json::parse(Read("c/out/qln.json"));
  for (const Json& d : run["destinations"]) {
    if (d["address"] == "2:280/10.0") {
      EXPECT_EQ(d["history"]["lastCollected"], "2026-12-22T12:00:00+00:00");
    }
  }
  const std::string page = Read("c/out/qln.html");
  EXPECT_NE(page.find("<tr data-address=\"2:280/10.0\">"), std::string::npos);
  EXPECT_NE(page.find("Daily Node"), std::string::npos);
  // The page of the run parsed strictly, its rows those of the run's document.
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (std::system((std::string(python) + " -c 'import html5lib' 2>/dev/null").c_str()) != 0)
      continue;
    const std::string check = std::string(python) +
                              " " QLN_SOURCE_DIR "/tests/support/check_page.py " + root_ +
                              "/c/out/qln.html " + root_ + "/c/out/qln.json >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    break;
  }
}

TEST_F(HistorySystem, TheMailersLastCallIsTheLastCollectionWhenItIsLater) {
  Write("c/sys/names.qln", "2:280/20.0 Silent Node\r\n");
  Config config = HistoryConfig();
  config.keywordLines.push_back("Outbound C:\\OUTB");
  fs::create_directories(root_ + "/c/outb");
  SystemOn(21);
  ASSERT_EQ(RunQln(config), 0) << StdErr();
  // ifcico called it on the 21st at 09:00 (UTC), and left its file: a call, not a collection of
  // every item, yet the node is there.
  SystemOn(22);
  Write("c/files/later.zip", std::string(300, 'l'));
  Write("c/outb/01180014.flo", "C:\\FILES\\LATER.ZIP\r\n");
  Write("c/outb/01180014.sts", "1797843600 0 0\n");
  ASSERT_EQ(RunQln(config), 0) << StdErr();
  const std::string line =
      " | 2:280/20.0: waiting since 21-Dec-26, collected last on 21-Dec-26 (its last call)\r\n";
  EXPECT_NE(Read("c/out/hold.rep").find(line), std::string::npos) << Read("c/out/hold.rep");
  const Json doc = Json::parse(Read("c/out/qln.json"));
  for (const Json& d : doc["destinations"]) {
    if (d["address"] == "2:280/20.0") {
      EXPECT_EQ(d["history"]["lastCollectedBy"], "call");
      EXPECT_EQ(d["history"]["lastCollected"], "2026-12-21T09:00:00+00:00");
    }
  }
}

TEST_F(HistorySystem, TwoConfigurationsRunAtOnceShareOneDatabase) {
  Write("c/sys/names.qln", "2:280/10.0 Daily Node\r\n2:280/20.0 Silent Node\r\n");
  SystemOn(22);
  for (const char* name : {"A", "B"}) {
    Config config = HistoryConfig();
    config.reportBaseName = std::string("C:\\OUT\\") + name;
    Write(std::string(name) + ".CFG", config.Text());
  }
  // Both started together; each waits for the other's transaction as it needs to.
  const std::string env = "PATH='" + root_ + "/bin' QLN='" + qln_ + "' QLN_DRIVE_C='" + root_ +
                          "/c' ASAN_OPTIONS=verify_asan_link_order=0 " + ThreadsSetting();
  const std::string one =
      "env -i " + env + " /usr/bin/faketime -f '" + fakeTime_ + "' '" + QLN_BINARY "' ";
  const std::string cmd = "cd '" + root_ + "' && (" + one + "A.CFG >a.out 2>a.err </dev/null; " +
                          "echo $? >a.rc) & (cd '" + root_ + "' && " + one +
                          "B.CFG >b.out 2>b.err </dev/null; echo $? >b.rc) & wait";
  ASSERT_EQ(std::system(("bash -c \"" + cmd + "\"").c_str()), 0);
  for (const char* run : {"a", "b"}) {
    EXPECT_EQ(Read(std::string(run) + ".rc"), "0\n") << Read(std::string(run) + ".err");
    EXPECT_EQ(Read(std::string(run) + ".err"), "");
  }
  // Each configuration's runs are a series of their own in the one file.
  for (const char* name : {"A.CFG", "B.CFG"}) {
    args_ = std::string("--history ") + name;
    ASSERT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
    EXPECT_NE(Transcript().find("2:280/10.0         Daily Node"), std::string::npos) << name;
  }
}

TEST_F(HistorySystem, WithoutTheKeywordsTheReportAndTheLogStayAsTheyWere) {
  ThreeDays(Config{});
  const std::string asc = Read("c/out/hold.asc"), ans = Read("c/out/hold.ans"),
                    log = Read("c/out/hold.rep");
  EXPECT_EQ(log.find("waiting since"), std::string::npos);
  // The same last day with the history on: the report files byte for byte, the log with the
  // history's lines added and nothing else.
  ThreeDays(HistoryConfig());
  EXPECT_EQ(Read("c/out/hold.asc"), asc);
  EXPECT_EQ(Read("c/out/hold.ans"), ans);
  std::string withHistory = Read("c/out/hold.rep");
  std::string stripped;
  std::size_t from = 0;
  while (from < withHistory.size()) {
    const std::size_t end = withHistory.find('\n', from) + 1;
    const std::string line = withHistory.substr(from, end - from);
    if (line.find("waiting since") == std::string::npos &&
        line.find("C:\\VX\\HISTORY") == std::string::npos &&
        line.find("C:\\OUT\\QLN.") == std::string::npos)
      stripped += line;
    from = end;
  }
  EXPECT_EQ(stripped, log);
}

TEST_F(HistorySystem, ADamagedHistoryOrALinkIsSaidLeftAsItIsAndTheReportGoesOn) {
  Write("c/sys/names.qln", "2:280/10.0 Daily Node\r\n");
  SystemOn(20);
  const std::string garbage(4096, 'g');
  Write("c/vx/history.db", garbage);
  EXPECT_EQ(RunQln(HistoryConfig()), 3);
  const std::string said =
      "qln: C:\\VX\\HISTORY.DB: not a history database, or a damaged one; left as it is "
      "(qln --history --reset sets it aside and starts a new one)\n";
  EXPECT_NE(StdErr().find(said), std::string::npos) << StdErr();
  EXPECT_EQ(Read("c/vx/history.db"), garbage);
  EXPECT_NE(Read("c/out/hold.asc").find("Daily Node"), std::string::npos);
  EXPECT_NE(Read("c/out/hold.rep").find(" x History C:\\VX\\HISTORY.DB could not be written"),
            std::string::npos);

  // The check sees it too, without writing.
  args_ = "--check";
  EXPECT_EQ(RunQln(HistoryConfig()), 3);
  EXPECT_NE(Transcript().find("history.db: not a history database"), std::string::npos)
      << Transcript();
  EXPECT_EQ(Read("c/vx/history.db"), garbage);

  // Set aside on request; the next run begins a new history.
  args_ = "--history --reset";
  ASSERT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
  EXPECT_NE(Transcript().find("set aside as "), std::string::npos);
  EXPECT_EQ(Read("c/vx/history.db.old-2026-12-20-120000"), garbage);
  args_ = "";
  EXPECT_EQ(RunQln(HistoryConfig()), 0) << StdErr();

  // A link at the name is never followed, and says so.
  fs::remove(root_ + "/c/vx/history.db");
  fs::create_symlink(root_ + "/c/vx/elsewhere.db", root_ + "/c/vx/history.db");
  EXPECT_EQ(RunQln(HistoryConfig()), 3);
  EXPECT_NE(StdErr().find("HISTORY.DB: a symbolic link; not followed"), std::string::npos);
  EXPECT_FALSE(Exists("c/vx/elsewhere.db"));
}

// A history whose times are no dates, as a sysop's sqlite3 session can leave it: the run, its
// log, page and document, and qln --history go on as ever (a date that is none shows as none).
TEST_F(HistorySystem, TimesInTheHistoryThatAreNoDatesStopNothing) {
  if (std::system("python3 -c 'import sqlite3' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 is not installed (the test changes the database with its sqlite3)";
  ThreeDays(HistoryConfig());
  const std::string spoil =
      "python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("
      "\\\"UPDATE states SET since_local = 'no date', collected_local = '<b>-12-22T'\\\"); "
      "c.commit()\" " +
      root_ + "/c/vx/history.db";
  ASSERT_EQ(std::system(spoil.c_str()), 0);
  EXPECT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
  EXPECT_NE(Read("c/out/hold.asc").find("Daily Node"), std::string::npos);
  EXPECT_NE(Read("c/out/qln.html").find("<tr data-address=\"2:280/10.0\">"), std::string::npos);
  // The log leaves such a time out; the document has null for it, as its schema allows.
  const std::string log = Read("c/out/hold.rep");
  EXPECT_EQ(log.find("since ,"), std::string::npos) << log;
  EXPECT_EQ(log.find("on ("), std::string::npos) << log;
  for (const char* line :
       {" | 2:280/10.0: waiting, collected\r\n", " | 2:280/20.0: waiting, not collected\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  const Json doc = Json::parse(Read("c/out/qln.json"));
  for (const Json& d : doc["destinations"]) {
    if (!d["history"].is_object()) continue;
    EXPECT_TRUE(d["history"]["firstSeen"].is_null()) << d;
    EXPECT_TRUE(d["history"]["lastCollected"].is_null()) << d;
  }
  args_ = "--history";
  EXPECT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
  EXPECT_NE(Transcript().find("Daily Node"), std::string::npos) << Transcript();
  args_ = "--history --json";
  ASSERT_EQ(RunQln(HistoryConfig()), 0) << StdErr();
  const Json listing = Json::parse(Transcript());
  ASSERT_FALSE(listing["destinations"].empty()) << Transcript();
  for (const Json& d : listing["destinations"]) {
    EXPECT_TRUE(d["firstSeen"].is_null()) << d;
    EXPECT_TRUE(d["lastCollected"].is_null()) << d;
  }
}

TEST_F(HistorySystem, TheNodelistNamesUnlistedDestinationsAndTheCheckWarnsOfDownNodes) {
  Write("c/sys/names.qln",
        "2:280/10.0 Daily Node /WRITEMSG\r\n2:280/40.0 Gone Node /WRITEMSG\r\n2:280/50.0 Unknown "
        "Node /WRITEMSG\r\n2:280/60.0 Held Node /WRITEMSG\r\n");
  Write("c/vx/nodelist.003",
        ";A "
        "nodelist\r\nZone,2,Europe,Here,Zone_Coord,0,0\r\nHost,280,Net,Town,Host,0,0\r\n,10,Daily_"
        "BBS,Town,Sysop_Ten,0,0\r\n,30,Grow_<b>BBS</"
        "b>,Far_Town,J\x94rg,0,0\r\nDown,40,Gone_BBS,Town,Sysop_40,0,0\r\nHold,60,Held_BBS,Town,"
        "Sysop_60,0,0\r\n");
  SystemOn(20);
  Config config = HistoryConfig();
  config.keywordLines.push_back("Nodelist C:\\VX\\NODELIST");
  ASSERT_EQ(RunQln(config), 0) << StdErr();
  EXPECT_NE(Read("c/out/hold.rep").find(" x Nodelist C:\\VX\\nodelist.003: 6 nodes read"),
            std::string::npos);
  const Json doc = Json::parse(Read("c/out/qln.json"));
  for (const Json& d : doc["destinations"]) {
    if (d["address"] == "2:280/30.0") {
      EXPECT_EQ(d["nodelist"]["system"], "Grow <b>BBS</b>");
      EXPECT_EQ(d["nodelist"]["sysop"], "Jörg");
    }
    if (d["address"] == "2:280/10.0") {
      EXPECT_TRUE(d["nodelist"].is_null());
    }
  }
  EXPECT_NE(Read("c/out/qln.html").find("Grow &lt;b&gt;BBS&lt;/b&gt;"), std::string::npos);

  args_ = "--check";
  EXPECT_EQ(RunQln(config), 3);
  const std::string out = Transcript();
  const std::string down =
      "2:280/40.0 (Gone Node) is marked /WRITEMSG, but the nodelist lists it as Down";
  const std::string unknown =
      "2:280/50.0 (Unknown Node) is marked /WRITEMSG, but the nodelist of zone 2 does not "
      "list it";
  EXPECT_NE(out.find(down), std::string::npos) << out;
  EXPECT_NE(out.find(unknown), std::string::npos) << out;
  EXPECT_EQ(out.find("2:280/60.0 (Held Node) is marked"), std::string::npos);
  EXPECT_EQ(out.find("2:280/10.0 (Daily Node) is marked"), std::string::npos);
}

}  // namespace
}  // namespace qln::e2e
