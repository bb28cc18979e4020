// Who is not collecting, end to end on small outbounds: packets counted in the rows (a node's, a
// point's, a staged one) but never by the notification check; busy flags stale by their process
// or their age; the mailers' own files quiet, a call status read; and the files in an outbound
// that no mailer will send.
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "tests/e2e/outbound_fixture.h"
#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

using Json = nlohmann::json;

/// Sets a file's modification time to a moment in seconds since 1970.
void SetModified(const std::string& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// A number of bytes as the report writes it: "1.234.567".
std::string Thousands(std::size_t bytes) {
  std::string digits = std::to_string(bytes);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ".");
  return digits;
}

class Collecting : public ReportSystem {
 protected:
  Json Document() const { return Json::parse(Read("c/out/qln.json")); }
  /// The document's entry of that address; null when it has none.
  Json Destination(const std::string& address) const {
    const Json doc = Document();
    for (const Json& d : doc["destinations"])
      if (d["address"] == address) return d;
    return nullptr;
  }
  /// The run log's line that begins with the text.
  std::string LogLineOf(const std::string& start) const {
    const std::string log = Read("c/out/hold.rep");
    const std::size_t at = log.find("\r\n" + start);
    return at == std::string::npos ? "" : log.substr(at + 2, log.find('\r', at + 2) - at - 2);
  }
};

// By hand, clock 22-Dec-26 12:00:
//   2:280/10.0  0118000a.hut (2 messages of 01 and 05 Dec)       -> 21 days, |a|, 1 file
//   2:280/10.3  0118000a.pnt/00000003.cut (15 Dec)                -> 7 days, |b|, 1 file
//   2:280/11.0  0118000b.flo: A.ZIP 500 bytes of 18-Dec, 0118000b.out (20 Dec)
//                                                                 -> 4 days, 500 + |c|, 2 files
//   2:280/12.0  0118000c.hpk/6b3a05b5.pkt staged (10 Dec)         -> 12 days, |d|, 1 file
// Both /WRITEMSG destinations pass thresholds of 0, but 2:280/10 waits for packets alone: only
// 2:280/11 is notified, of its 500 bytes.
TEST_F(Collecting, PacketsCountInTheRowsAndNeverInTheNotifications) {
  Write("c/sys/names.qln",
        "2:280/10.0 Packets Only /WRITEMSG\r\n2:280/10.3 A Point\r\n"
        "2:280/11.0 Files Too /WRITEMSG\r\n2:280/12.0 Staged\r\n");
  Write("c/sys/notify.tpl", "@BYTES bytes wait.\r\n");
  Write("c/files/a.zip", std::string(500, 'a'));
  for (const char* d : {"c/outb/0118000a.pnt", "c/outb/0118000c.hpk"})
    fs::create_directories(root_ + "/" + d);
  const std::string a = Packet({"01 Dec 26  09:00:00", "05 Dec 26  10:00:00"}),
                    b = Packet({"15 Dec 26  08:00:00"}), c = Packet({"20 Dec 26  08:00:00"}),
                    d = Packet({"10 Dec 26  08:00:00"});
  Write("c/outb/0118000a.hut", a);
  Write("c/outb/0118000a.pnt/00000003.cut", b);
  Write("c/outb/0118000b.flo", "C:\\FILES\\A.ZIP\r\n");
  Date(root_ + "/c/outb/0118000b.flo", 2026, 12, 18);
  Write("c/outb/0118000b.out", c);
  Write("c/outb/0118000c.hpk/6b3a05b5.pkt", d);

  Config config;
  realFileTimes_ = true;
  config.notifyFirstNumber = "2";
  config.notifyTemplate = "C:\\SYS\\NOTIFY.TPL";
  config.keywordLines = {"Outbound C:\\OUTB", "JsonFile C:\\OUT\\QLN.JSON"};
  ASSERT_EQ(RunQln(config), 0);

  const auto n = Thousands;
  const std::vector<std::string> rows = {
      Row("Packets Only ", "21", n(a.size()), "1"), Row("A Point", "7", n(b.size()), "1"),
      Row("Files Too ", "4", n(500 + c.size()), "2"), Row("Staged", "12", n(d.size()), "1")};
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), rows,
                       AscTail(Totals(n(a.size() + b.size() + 500 + c.size() + d.size()), "5"))})));

  // One notification, of the attached file's bytes.
  EXPECT_TRUE(Exists("c/net/2.msg"));
  EXPECT_FALSE(Exists("c/net/3.msg"));
  EXPECT_NE(Read("c/net/2.msg").find("500 bytes wait."), std::string::npos);

  struct Parts {
    std::string address;
    std::size_t packets, packetBytes, fileBytes;
    std::vector<std::string> flavours;
  };
  const Parts parts[] = {{"2:280/10.0", 1, a.size(), 0, {"hold"}},
                         {"2:280/10.3", 1, b.size(), 0, {"crash"}},
                         {"2:280/11.0", 1, c.size(), 500, {"normal"}},
                         {"2:280/12.0", 1, d.size(), 0, {"hold"}}};
  EXPECT_EQ(Document()["format"], 2);
  for (const Parts& p : parts) {
    SCOPED_TRACE(p.address);
    const Json dest = Destination(p.address);
    ASSERT_TRUE(dest.is_object());
    EXPECT_EQ(dest["packets"], p.packets);
    EXPECT_EQ(dest["packetBytes"], p.packetBytes);
    EXPECT_EQ(dest["fileBytes"], p.fileBytes);
    EXPECT_EQ(dest["bytes"], p.packetBytes + p.fileBytes);
    EXPECT_EQ(dest["shown"], true);
    EXPECT_EQ(dest["flavours"], Json(p.flavours));
  }
  EXPECT_TRUE(Destination("2:280/10.0")["notification"].is_null());
  EXPECT_EQ(Destination("2:280/11.0")["notification"]["outcome"], "written");
  EXPECT_EQ(
      LogLineOf(" | 6b3a05b5.pkt hold packet for 2:280/12.0: "),
      " | 6b3a05b5.pkt hold packet for 2:280/12.0: 1 message, the oldest of 10 Dec 26  " "08:00:"
                                                                                         "00");
}

// Busy flags: one naming a process that is gone, one naming the test's own child, one older
// than a day that names none, one of an hour ago; then the same with BusyStale 0 (never by age)
// and BusyStale 1.
TEST_F(Collecting, BusyFlagsStaleByTheirProcessOrTheirAge) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // The test's own child, ended and collected however the test ends.
  struct Child {
    pid_t pid = ::fork();
    ~Child() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } child;
  if (child.pid == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t live = child.pid;
  ASSERT_GT(live, 0);

  Write("c/sys/names.qln", "");
  Write("c/files/a.zip", std::string(10, 'a'));
  fs::create_directories(root_ + "/c/outb");
  const std::time_t clock = Noon(2026, 12, 22);
  struct Flag {
    std::string name, bytes;
    std::time_t age;
  };
  const Flag flags[] = {{"00140014", std::to_string(gone) + "\n", 3600},
                        {"00140015", std::to_string(live) + "\n", 3600},
                        {"00140016", "", 27 * 3600},
                        {"00140017", "busy\n", 5400}};
  for (const Flag& f : flags) {
    Write("c/outb/" + f.name + ".flo", "C:\\FILES\\A.ZIP\r\n");
    Write("c/outb/" + f.name + ".bsy", f.bytes);
    SetModified(root_ + "/c/outb/" + f.name + ".bsy", clock - f.age);
  }
  Config config;
  realFileTimes_ = true;
  const std::string gone_ = ", a stale busy flag (process " + std::to_string(gone) + " is gone)";
  const std::string old27 = ", a stale busy flag (27 hours old)";
  auto running = [](const Flag& f) { return ", a session is running (" + f.name + ".bsy)"; };
  // Per setting, the note of each flag's node; no note is a session.
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {"", {gone_, "", old27, ""}},
      {"BusyStale 0", {gone_, "", "", ""}},
      {"BusyStale 1", {gone_, "", old27, ", a stale busy flag (1 hour old)"}},
  };
  for (const auto& [setting, notes] : runs) {
    SCOPED_TRACE(setting);
    config.keywordLines = {"Outbound C:\\OUTB", "JsonFile C:\\OUT\\QLN.JSON"};
    if (!setting.empty()) config.keywordLines.push_back(setting);
    ASSERT_EQ(RunQln(config), 0);
    for (int i = 0; i < 4; ++i) {
      const Flag& f = flags[i];
      SCOPED_TRACE(f.name);
      const std::string address = "2:20/" + std::to_string(20 + i) + ".0";
      const std::string line = LogLineOf(" | " + f.name + ".flo normal flow file for " + address);
      const std::size_t queued = line.find("queued ");
      ASSERT_NE(queued, std::string::npos) << Read("c/out/hold.rep");
      const bool busy = notes[i].empty();
      EXPECT_EQ(line.substr(line.find(", ", queued)), busy ? running(f) : notes[i]);
      const Json dest = Destination(address);
      EXPECT_EQ(dest["busy"], busy);
      EXPECT_EQ(dest["staleBusy"].is_null(), busy) << dest;
    }
    const Json stale = Destination("2:20/20.0")["staleBusy"];
    EXPECT_EQ(stale["process"], gone);
    EXPECT_EQ(stale["gone"], true);
    EXPECT_EQ(stale["file"], root_ + "/c/outb/00140014.bsy");
  }
  const Json old = Destination("2:20/22.0")["staleBusy"];
  EXPECT_TRUE(old["process"].is_null());
  EXPECT_EQ(old["gone"], false);
  EXPECT_EQ(old["hours"], 27);
  // Nothing in the outbound was touched.
  EXPECT_EQ(Read("c/outb/00140014.bsy"), std::to_string(gone) + "\n");
}

// The mailers' own files are quiet; a call status of a node with mail gives its last call (on
// its files' lines and in the document), one of a node without mail or one that cannot be read
// gives nothing.
TEST_F(Collecting, TheMailersOwnFilesAreQuietAndACallStatusGivesTheLastCall) {
  Write("c/sys/names.qln", "");
  Write("c/files/a.zip", std::string(10, 'a'));
  fs::create_directories(root_ + "/c/outb");
  for (const char* ext : {"pol", "spl", "csy", "try", "req"})
    Write("c/outb/0118000a." + std::string(ext), "");
  const std::time_t called = Noon(2026, 12, 21) - 2 * 3600;  // 21-Dec-26 10:00
  Write("c/outb/0118000a.flo", "C:\\FILES\\A.ZIP\r\n");
  Write("c/outb/0118000a.sts", std::to_string(called) + " 2 30\n");
  Write("c/outb/0118000b.out", Packet({"20 Dec 26  08:00:00"}));
  Write("c/outb/0118000b.sts", std::to_string(called) + " 0 0\n");
  Write("c/outb/0118000c.flo", "C:\\FILES\\A.ZIP\r\n");
  Write("c/outb/0118000c.sts", "garbage\n");
  Write("c/outb/0118000d.sts", std::to_string(called) + " 1 2\n");  // nothing waits for it

  Config config;
  config.keywordLines = {"Outbound C:\\OUTB", "JsonFile C:\\OUT\\QLN.JSON"};
  ASSERT_EQ(RunQln(config), 0);
  const std::string log = Read("c/out/hold.rep");
  EXPECT_EQ(log.find("left alone"), std::string::npos) << log;
  EXPECT_EQ(log.find("no mailer will send"), std::string::npos) << log;
  EXPECT_NE(LogLineOf(" | 0118000a.flo ")
                .find(", last call 21-Dec-26 10:00 failed, 2 in a row (0118000a.sts)"),
            std::string::npos)
      << log;
  EXPECT_NE(LogLineOf(" | 0118000b.out ").find(", last call 21-Dec-26 10:00 (0118000b.sts)"),
            std::string::npos)
      << log;
  EXPECT_EQ(LogLineOf(" | 0118000c.flo ").find("last call"), std::string::npos) << log;

  const Json last = Destination("2:280/10.0")["lastCall"];
  EXPECT_EQ(last["failedCalls"], 2);
  EXPECT_EQ(last["code"], 30);
  EXPECT_EQ(last["time"].get<std::string>().substr(0, 16), "2026-12-21T10:00");
  EXPECT_EQ(Destination("2:280/11.0")["lastCall"]["failedCalls"], 0);
  EXPECT_TRUE(Destination("2:280/12.0")["lastCall"].is_null());
  EXPECT_TRUE(Destination("2:280/13.0").is_null());
}

// What no mailer will send: a bundle and a packet that no flow file of either outbound lists, a
// name that gives no address, a point directory's stray file; quiet are the bundles a flow file
// lists (by another name too: a hard link, a host path), one changed a minute ago is only left
// alone. The run's clock is an hour ahead of the files' own times.
TEST_F(Collecting, FilesNoMailerWillSendAreCollectedAndSaidAfterTheTotals) {
  Write("c/sys/names.qln", "");
  for (const char* d : {"c/outb/0118000a.pnt", "c/other", "c/outb/junk.dir"})
    fs::create_directories(root_ + "/" + d);
  Write("c/outb/0000ffff.su0", std::string(1000, 'b'));  // listed here
  Write("c/outb/0000fffe.mo1", std::string(2000, 'b'));  // listed by the other outbound
  Write("c/outb/0000fffd.tu2", std::string(3000, 'b'));  // listed by no one
  Write("c/outb/6b3a05b5.pkt", Packet({"20 Dec 26  08:00:00"}));
  Write("c/outb/43792ae5cut", std::string(40, 'x'));
  Write("c/outb/0118000a.pnt/readme.txt", std::string(5, 'r'));
  Write("c/outb/0000fffc.we3", std::string(7, 'w'));  // being written
  Write("c/outb/0118000a.flo", "^C:\\OUTB\\0000FFFF.SU0\r\n");
  ASSERT_EQ(::link((root_ + "/c/outb/0000fffe.mo1").c_str(), (root_ + "/c/other/twin.mo1").c_str()),
            0);
  Write("c/other/00640001.flo", "^" + root_ + "/c/other/twin.mo1\n");
  const std::time_t now = std::time(nullptr);
  fakeTime_ = "+1h";
  SetModified(root_ + "/c/outb/0000fffc.we3", now + 3600 - 60);

  Config config;
  realFileTimes_ = true;
  config.keywordLines = {"Outbound C:\\OUTB", "Outbound C:\\OTHER 1", "JsonFile C:\\OUT\\QLN.JSON"};
  ASSERT_EQ(RunQln(config), 0);

  const std::string packetBytes = std::to_string(Packet({"20 Dec 26  08:00:00"}).size());
  char date[16];
  std::tm t{};
  ::localtime_r(&now, &t);
  std::strftime(date, sizeof date, "%d-%b-%y", &t);
  const std::string today = date;
  const std::vector<std::string>
      stuck =
          {" ? No mailer will send C:\\OUTB\\0000fffd.tu2: no flow file lists it (3000 bytes, " +
               today + ")",
           " ? No mailer will send C:\\OUTB\\43792ae5cut: its name gives no address (40 bytes, " +
               today + ")",
           " ? No mailer will send C:\\OUTB\\6b3a05b5.pkt: no flow file lists it (" + packetBytes +
               " bytes, " + today + ")",
           " ? No mailer will send C:\\OUTB\\0118000a.pnt\\readme.txt: its name gives no address "
           "(5 " "bytes, " +
               today + ")"};
  const std::string log = Read("c/out/hold.rep");
  for (const std::string& line : stuck)
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line;
  for (const char* quiet : {"0000ffff.su0", "0000fffe.mo1", "twin.mo1 left"})
    EXPECT_EQ(log.find(std::string(quiet) + " left alone"), std::string::npos) << quiet;
  EXPECT_NE(log.find(" * C:\\OUTB\\0000fffc.we3 left alone: no mail file\r\n"), std::string::npos);
  EXPECT_NE(log.find(" * C:\\OUTB\\junk.dir left alone: no mail file\r\n"), std::string::npos);

  const std::string bytes = Thousands(3000 + std::stoul(packetBytes) + 40 + 5);
  const std::string line =
      "  4 files in the outbound no mailer will send (" + bytes + " bytes): see the log";
  const std::string asc = Read("c/out/hold.asc");
  const std::size_t totals = asc.find("\r\n Total");
  ASSERT_NE(totals, std::string::npos) << asc;
  EXPECT_EQ(asc.substr(asc.find("\r\n", totals + 2) + 2, line.size() + 2), line + "\r\n") << asc;
  EXPECT_NE(Transcript().find(line + "\n"), std::string::npos) << Transcript();

  const Json doc = Document();
  ASSERT_EQ(doc["stuck"].size(), 4u) << doc["stuck"];
  EXPECT_EQ(doc["stuck"][0]["path"], root_ + "/c/outb/0000fffd.tu2");
  EXPECT_EQ(doc["stuck"][0]["bytes"], 3000);
  EXPECT_EQ(doc["stuck"][0]["why"], "no flow file lists it");
  EXPECT_EQ(doc["stuck"][1]["why"], "its name gives no address");
  EXPECT_EQ(doc["stuck"][3]["path"], root_ + "/c/outb/0118000a.pnt/readme.txt");

  // Without a run log the line points nowhere else.
  config.keepLog = "N";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_NE(Read("c/out/hold.asc")
                .find("  4 files in the outbound no mailer will send (" + bytes + " bytes)\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qln::e2e
