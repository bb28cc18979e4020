// Running unattended on Linux, end to end: questions answered on the command line, the program's
// files found beside a configuration given by path, and notifications at most as often as asked.
#include <unistd.h>

#include <chrono>
#include <map>

#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

class Unattended : public FaultSystem {
 protected:
  /// A run with the one argument.
  Outcome StartWith(const std::string& arg) {
    Launch launch;
    launch.args = {arg};
    return StartWithFiles(launch);
  }
  /// One file attach for 2:280/7 of a 10-byte C:\FILES\GOOD.ZIP, from the attach sender.
  void WriteGoodAttach() {
    Write("c/files/good.zip", std::string(10, 'g'));
    Message m;
    m.toNode = 7;
    m.subject = "C:\\FILES\\GOOD.ZIP";
    m.attributes = 0x0110;
    Write("c/net/1.msg", m.Bytes());
  }
};

TEST_F(Unattended, HelpAndVersionAreAnsweredOnStandardOutputWithStatusZero) {
  struct Case {
    const char* arg;
    const char* starts;  ///< the first line of standard output
  } cases[] = {{"--help", "Usage: qln [--check | --dry-run] [--json] [configuration-file]\n"},
               {"-h", "Usage: qln [--check | --dry-run] [--json] [configuration-file]\n"},
               {"--version", "qln (Quorlen) " QLN_VERSION "\n"}};
  for (const Case& c : cases) {
    Outcome o = StartWith(c.arg);
    EXPECT_EQ(o.status, 0) << c.arg;
    EXPECT_EQ(o.out.rfind(c.starts, 0), 0u) << c.arg << ": " << o.out;
    EXPECT_EQ(o.err, "") << c.arg;
  }
  Outcome help = StartWith("--help");
  for (const char* named : {"QLN_DRIVE_X", "POINTNET", "QLN_LOCK_WAIT", "QLN_THREADS", "man qln",
                            "3 finished with", "--check", "--dry-run", "./-name"})
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
}

// Any other argument that begins with "-" is an option the program does not know: said on
// standard error with the short usage, status 2, nothing run; a configuration whose name begins
// with "-" is given as ./-name or after "--", which ends the options.
TEST_F(Unattended, AnUnknownOptionIsStatusTwoAndADashNameIsGivenWithItsDirectory) {
  const char* const usage =
      "qln: usage: qln [--check | --dry-run] [--json] [configuration-file] (qln --help tells "
      "more)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-n"}, std::string("qln: -n: unknown option\n") + usage},
      {{"--helpme"}, std::string("qln: --helpme: unknown option\n") + usage},
      {{"-"}, std::string("qln: -: unknown option\n") + usage},
      {{"--check", "--dry-run"},
       std::string("qln: --dry-run: --check and --dry-run cannot be given together\n") + usage},
      {{"A.CFG", "B.CFG"},
       std::string("qln: B.CFG: only one configuration file may be given\n") + usage},
      {{"--", "A.CFG", "--"},
       std::string("qln: --: only one configuration file may be given\n") + usage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Launch launch;
    launch.args = c.args;
    Outcome o = StartWithFiles(launch);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(Exists("c/out/hold.asc"));
  }
  Write("-odd.cfg", Config{}.Text());
  Outcome dashed = StartWith("./-odd.cfg");
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_TRUE(Exists("c/out/hold.asc"));
  // "--" ends the options: the name after it is the configuration's, options before it count.
  fs::remove(Path("c/out/hold.asc"));
  Launch ended;
  ended.args = {"--check", "--", "-odd.cfg"};
  Outcome checked = StartWithFiles(ended);
  EXPECT_NE(checked.out.find("Configuration -odd.cfg"), std::string::npos) << checked.out;
  EXPECT_FALSE(Exists("c/out/hold.asc"));
  ended.args = {"--", "-odd.cfg"};
  Outcome run = StartWithFiles(ended);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists("c/out/hold.asc"));
}

// Standard output that cannot take the transcript (a full disk, a pipe whose reader has gone)
// is a failure: a line on standard error and status 1, the report files written all the same.
TEST_F(Unattended, StandardOutputThatCannotBeWrittenEndsWithStatusOne) {
  for (const std::string& where : {std::string("/dev/full"), kClosedPipe}) {
    SCOPED_TRACE(where);
    if (where == "/dev/full" && access("/dev/full", W_OK) != 0) continue;
    fs::remove(Path("c/out/hold.asc"));
    Launch launch;
    launch.standardOutput = where;
    Outcome o = Start(Config{}, launch);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("qln: standard output: ", 0), 0u) << o.err;
    EXPECT_TRUE(fs::exists(Path("c/out/hold.asc")));
  }
}

// A configuration given by path, from another directory, finds the name list and the colour file
// beside it when they are not along QLN; one along QLN still comes first.
TEST_F(Unattended, NameListAndColoursAreFoundBesideAConfigurationGivenByPath) {
  fs::remove(Path("c/sys/NAMES.QLN"));
  fs::create_directories(Path("etc/qln"));
  WriteGoodAttach();
  Write("etc/qln/QLN.CFG", Config{}.Text());
  Write("etc/qln/NAMES.QLN", CrLf({"2:280/7.0 Beside The Configuration"}));
  Write("etc/qln/COLORS.QLN", CrLf({"15", "10", "2", "15", "2 13 14"}));
  Outcome o = StartWith(Path("etc/qln/QLN.CFG"));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(Read("c/out/hold.ans").find("\x1b[1;35m Beside The Configuration"), std::string::npos)
      << Read("c/out/hold.ans");
  EXPECT_NE(Log().find(" x " + Path("etc/qln/NAMES.QLN") + " found\r\n"), std::string::npos)
      << Log();

  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Along QLN"}));
  o = StartWith(Path("etc/qln/QLN.CFG"));
  EXPECT_NE(Read("c/out/hold.asc").find(" Along QLN "), std::string::npos);
}

// NotifyEvery 2: a destination notified on a day is not notified again that day nor the next, and
// is on the second day after; the records are a file a person can read.
TEST_F(Unattended, NotifyEverySpacesTheNotificationsOfADestination) {
  if (access("/usr/bin/faketime", X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG"}));
  WriteGoodAttach();
  Config config;
  config.notifyFirstNumber = "100";
  Write("QLN.CFG", config.Text() + "NotifyEvery 2\r\n");

  struct Step {
    const char* time;
    const char* written;  ///< the notification this run writes, or ""
  } steps[] = {{"2026-12-22 12:00:00", "c/net/100.msg"},
               {"2026-12-22 18:00:00", ""},
               {"2026-12-23 12:00:00", ""},
               {"2026-12-24 09:00:00", "c/net/101.msg"}};
  for (const Step& step : steps) {
    Snapshot before = Holdings();
    Launch launch;
    launch.fakeTime = step.time;
    Outcome o = StartWithFiles(launch);
    EXPECT_EQ(o.status, 0) << step.time << ": " << o.err;
    std::vector<std::string> expected;
    if (*step.written != '\0') expected.push_back(step.written);
    EXPECT_EQ(NewMessages(before), expected) << step.time;
    if (expected.empty()) {
      EXPECT_NE(Log().find(" x No notification for 2:280/7.0: the last was "), std::string::npos)
          << Log();
    }
  }
  const std::string heading =
      "; The last notification written for each destination (address, date), for NotifyEvery";
  EXPECT_EQ(Read("c/vx/notified.qln"),
            CrLf({heading, "NotifyEvery 2", "2:280/7.0            2026-12-24"}));
}

// Names written in code page 866 are drawn in its glyphs on the screen and in the transcript with
// "Codepage 866"; the report files keep the bytes as they are. A code page the host does not know
// leaves code page 437 and is said on standard error.
TEST_F(Unattended, ACodePageChangesOnlyHowNamesAreDrawn) {
  const std::string name = "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2";  // Ivan Petrov
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 " + name}));
  WriteGoodAttach();
  struct Case {
    const char* keyword;
    const char* shown;  ///< the name in the transcript
    int status;
  } cases[] = {{"", "êóá¡ ÅÑΓα«ó", 0},
               {"Codepage 866\r\n", "Иван Петров", 0},
               {"codepage\t99999\r\n", "êóá¡ ÅÑΓα«ó", 3}};
  for (const Case& c : cases) {
    Write("QLN.CFG", Config{}.Text() + c.keyword);
    Outcome o = StartWithFiles(Launch{});
    EXPECT_EQ(o.status, c.status) << c.keyword << o.err;
    EXPECT_NE(o.out.find(std::string(" ") + c.shown + " "), std::string::npos) << o.out;
    EXPECT_NE(Read("c/out/hold.asc").find(" " + name + " "), std::string::npos) << c.keyword;
    if (c.status == 3) {
      EXPECT_EQ(o.err,
                "qln: QLN.CFG: code page 99999 is not known on this system; code page 437 is "
                "shown\n");
    }
  }
}

// qln --dry-run makes the whole run and changes nothing anywhere: no report files, log, list,
// records, notification, lock or clean-up; it ends with what it would have written and what the
// records would have held back.
TEST_F(Unattended, ADryRunLeavesTheWholeTreeAsItWasAndSaysWhatItWouldWrite) {
  if (access("/usr/bin/faketime", X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG", "2:280/8.0 Eight /WRITEMSG"}));
  WriteGoodAttach();
  Message eight;
  eight.toNode = 8;
  eight.subject = "C:\\FILES\\GOOD.ZIP";
  eight.attributes = 0x0110;
  Write("c/net/2.msg", eight.Bytes());
  Write("c/out/hold.asc", "the old report");
  Write("c/out/hold.rep", "the old log");
  Write("c/vx/notified.qln", "2:280/8.0            2026-12-22\r\n");
  // A temporary file that a killed run left an hour ago: a real run would remove it.
  Write("c/net/.qln-0badf00d.tmp", "half a message");
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(Path("c/net/.qln-0badf00d.tmp"), hourAgo);
  Config config;
  config.notifyFirstNumber = "100";
  Write("QLN.CFG", config.Text() + "NotifyEvery 1\r\n");

  // Every entry with its bytes and times, directories' times too, but not the launcher's files.
  auto tree = [this] {
    std::map<std::string, std::string> out;
    Walk(Path(""), [&](const fs::path& p, const struct stat& st) {
      std::string rel = p.string().substr(root_.size());
      if (rel == "/keys.txt" || rel == "/stdout.txt" || rel == "/stderr.txt") return;
      out[rel] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                 " " + StateOf(p, st).content;
    });
    return out;
  };
  const auto before = tree();
  Launch launch;
  launch.args = {"--dry-run"};
  launch.fakeTime = "2026-12-22 18:00:00";
  Outcome o = StartWithFiles(launch);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(tree(), before);
  EXPECT_NE(o.out.find(" Good Node "), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Msg Created"), std::string::npos) << o.out;
  const std::string list =
      std::string("Dry run: nothing was written, created, changed or removed.\n") +
      "Notifications it would write: 1\n" +
      "  2:280/7.0 Good Node: 10 bytes, 1 days (due by bytes and days)\n" +
      "Held back by the notification records (NotifyEvery 1): 1\n" +
      "  2:280/8.0 Eight: the last was 0 days ago\n";
  EXPECT_NE(o.out.find(list), std::string::npos) << o.out;
}

// DataDir: the list file and the records in a host directory of the sysop's choice, c:\vx not
// needed; the second run of the day finds the first one's record there and notifies nobody.
TEST_F(Unattended, DataDirKeepsTheListAndTheRecordsAcrossRuns) {
  if (access("/usr/bin/faketime", X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  Write("c/sys/NAMES.QLN", CrLf({"2:280/7.0 Good Node /WRITEMSG"}));
  WriteGoodAttach();
  fs::remove_all(Path("c/vx"));
  fs::create_directories(Path("data"));
  Config config;
  config.notifyFirstNumber = "100";
  Write("QLN.CFG", config.Text() + "NotifyEvery 1\r\nDataDir " + Path("data") + "\r\n");
  for (const char* time : {"2026-12-22 12:00:00", "2026-12-22 12:30:00"}) {
    SCOPED_TRACE(time);
    Launch launch;
    launch.fakeTime = time;
    Outcome o = StartWithFiles(launch);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
  }
  EXPECT_TRUE(Exists("c/net/100.msg"));
  EXPECT_FALSE(Exists("c/net/101.msg"));
  EXPECT_NE(Read("data/notified.qln").find("2:280/7.0            2026-12-22"), std::string::npos)
      << Read("data/notified.qln");
  EXPECT_TRUE(Exists("data/adopted.qln"));
  EXPECT_FALSE(Exists("c/vx"));
}

}  // namespace
}  // namespace qln::e2e
