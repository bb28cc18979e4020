// Interoperation with a real tosser: crashmail packs the notifications that qln writes into its
// netmail directory, and qln reports the netmail that crashmail tosses into a *.MSG area.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/config_file.h"
#include "tests/support/stored_message.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Address {
  unsigned zone = 0, net = 0, node = 0, point = 0;
  std::string Text() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
           std::to_string(point);
  }
  std::string Short() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  }
  friend bool operator==(const Address&, const Address&) = default;
};

std::ostream& operator<<(std::ostream& os, const Address& a) { return os << a.Text(); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; its exit status.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string Today(const char* format, int daysBack = 0) {
  std::time_t now = std::time(nullptr) - daysBack * 86400;
  char text[64];
  std::strftime(text, sizeof text, format, std::localtime(&now));
  return text;
}

// A stored message as the mail software leaves it in a netmail directory.
std::string StoredMessage(const std::string& from, const std::string& to,
                          const std::string& subject, const Address& dest, const Address& orig,
                          std::uint16_t attributes, const std::string& text, int daysBack = 0) {
  qln::test_support::StoredMessage m;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.date = Today("%d %b %y  %H:%M:%S", daysBack);
  m.toNode = static_cast<std::uint16_t>(dest.node);
  m.toNet = static_cast<std::uint16_t>(dest.net);
  m.fromNode = static_cast<std::uint16_t>(orig.node);
  m.fromNet = static_cast<std::uint16_t>(orig.net);
  m.attributes = attributes;
  m.text = "\x01INTL " + dest.Short() + " " + orig.Short() + "\r";
  if (dest.point) m.text += "\x01TOPT " + std::to_string(dest.point) + "\r";
  if (orig.point) m.text += "\x01" "FMPT " + std::to_string(orig.point) + "\r";
  m.text += text + std::string("\r", 1) + std::string(1, '\0');
  return m.Bytes();
}

// The 19 lines of a qln configuration, and keyword lines after them.
std::string QlnConfig(const std::string& netmailDir, const std::string& own,
                      const std::string& attachSender, int firstNumber,
                      const std::string& keywordLines = "") {
  qln::test_support::ConfigFile c;
  c.netmailDir = netmailDir;
  c.reportBaseName = "C:\\REPORTS\\HOLD";
  c.reportTitle = "Interoperation";
  c.closingText = "Bye";
  c.ownAddress = own;
  c.separator = ",";
  c.attachSender = attachSender;
  c.showReportDate = "N";
  c.showUnlisted = "N";
  c.notifyFirstNumber = std::to_string(firstNumber);
  c.notifyMinBytes = "1";
  c.notifyMinDays = "99";
  c.notifyFrom = "Hold Report";
  c.notifyTemplate = "C:\\NOTIFY.TPL";
  c.notifyAttributes = "$0101";
  return c.Text() + keywordLines;
}

std::string CrashmailConfig(const fs::path& dir, const Address& aka, const std::string& extra) {
  const std::string d = dir.string();
  const std::string a = aka.Text();
  return "SYSOP \"Sysop\"\n"
         "LOGFILE \"" + d + "/crashmail.log\"\n"
         "LOGLEVEL 3\n"
         "DUPEFILE \"" + d + "/crashmail.dupes\" 200\n"
         "DUPEMODE IGNORE\n"
         "INBOUND \"" + d + "/inbound\"\n"
         "OUTBOUND \"" + d + "/outb\"\n"
         "TEMPDIR \"" + d + "/tmp\"\n"
         "CREATEPKTDIR \"" + d + "/tmp\"\n"
         "PACKETDIR \"" + d + "/tmp\"\n"
         "STATSFILE \"" + d + "/crashmail.stats\"\n"
         "AKA " + a + "\n"
         "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + a + "\n" + extra +
         "NETMAIL \"NETMAIL\" " + a + " MSG \"" + d + "/netmail\"\n"
         "AREA \"BAD\" " + a + " MSG \"" + d + "/bad\"\n";
}

// One message of a type 2+ packet, with the addresses of the packet that carried it.
struct PacketMessage {
  Address packetOrig, packetDest;
  unsigned origNet = 0, origNode = 0, destNet = 0, destNode = 0, attributes = 0;
  std::string toName, fromName, subject, text;

  // The value of a kludge line ("\x01INTL ...") of the text, or "" without one.
  std::string Kludge(const std::string& name) const {
    for (const auto& line : Lines())
      if (line.rfind("\x01" + name + " ", 0) == 0) return line.substr(name.size() + 2);
    return "";
  }
  // The lines of the text that are not kludge lines.
  std::vector<std::string> BodyLines() const {
    std::vector<std::string> out;
    for (const auto& line : Lines())
      if (line.empty() || line[0] != '\x01') out.push_back(line);
    return out;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
      if (c == '\r') {
        out.push_back(line);
        line.clear();
      } else if (c != '\n') {
        line += c;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
};

unsigned Word(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string CString(const std::string& b, std::size_t& at) {
  std::size_t end = b.find('\0', at);
  if (end == std::string::npos) end = b.size();
  std::string s = b.substr(at, end - at);
  at = end + 1;
  return s;
}

// Parses the packet's bytes: the 58-byte header, then the packed messages up to a 0 word.
std::vector<PacketMessage> ParsePacket(const std::string& b) {
  std::vector<PacketMessage> out;
  if (b.size() < 58 || Word(b, 18) != 2) {
    ADD_FAILURE() << "not a type 2 packet";
    return out;
  }
  Address orig{Word(b, 46), Word(b, 20), Word(b, 0), Word(b, 50)};
  Address dest{Word(b, 48), Word(b, 22), Word(b, 2), Word(b, 52)};
  if (orig.net == 0xFFFF) orig.net = Word(b, 38);  // a point sends with its net aside
  std::size_t at = 58;
  while (at + 2 <= b.size() && Word(b, at) == 2) {
    PacketMessage m;
    m.packetOrig = orig;
    m.packetDest = dest;
    m.origNode = Word(b, at + 2);
    m.destNode = Word(b, at + 4);
    m.origNet = Word(b, at + 6);
    m.destNet = Word(b, at + 8);
    m.attributes = Word(b, at + 10);
    at += 14;
    CString(b, at);  // the date
    m.toName = CString(b, at);
    m.fromName = CString(b, at);
    m.subject = CString(b, at);
    m.text = CString(b, at);
    out.push_back(m);
  }
  return out;
}

class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("crashmail") || !OnPath("crashwrite"))
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail); the interoperation "
                      "with a real tosser is not tested here";
    top_ = tmp_.path;
    ASSERT_FALSE(top_.empty());
    tmp_.keepOnFailure = true;  // left for a look when a test fails
  }

  // A system folder: drive C: of qln, and crashmail's folders beside it.
  fs::path NewSystem(const std::string& name) {
    fs::path dir = top_ / name;
    for (const char* sub : {"netmail", "files", "reports", "vx", "outb", "tmp", "inbound", "bad",
                            "held", "packets"})
      fs::create_directories(dir / sub);
    return dir;
  }

  // Runs qln unattended in the system folder; its screen transcript.
  std::string RunQln(const fs::path& dir) {
    std::string out = (dir / "qln.out").string();
    int status = Shell("cd " + Quoted(dir.string()) + " && env -u POINTNET QLN_DRIVE_C=" +
                       Quoted(dir.string()) + " QLN='C:\\' " + Quoted(QLN_BINARY) +
                       " 'C:\\QLN.CFG' </dev/null >" + Quoted(out) + " 2>&1");
    EXPECT_EQ(status, 0);
    return ReadAll(out);
  }

  void RunCrashmail(const fs::path& dir, const std::string& arguments) {
    std::string out = (dir / "crashmail.out").string();
    int status = Shell("crashmail SETTINGS " + Quoted((dir / "crashmail.prefs").string()) + " " +
                       arguments + " >" + Quoted(out) + " 2>&1");
    EXPECT_EQ(status, 0) << ReadAll(out);
  }

  // Crashmail cuts long paths in its configuration: the folders stay short, under /tmp.
  qln::test_support::TempDir tmp_{"qlncm", "/tmp"};
  fs::path top_;
};

// A row of the plain report: name, age in days, bytes and files in their columns.
std::string ReportRow(const std::string& name, const std::string& age, const std::string& bytes,
                      const std::string& files) {
  return " " + name + std::string(51 - name.size(), ' ') + " " + std::string(3 - age.size(), ' ') +
         age + " " + std::string(15 - bytes.size(), ' ') + bytes +
         std::string(6 - files.size(), ' ') + files + "\r\n";
}

struct Downlink {
  Address address;
  std::string name;
  std::size_t bytes;
  std::string groupedBytes;
};

struct System {
  const char* label;
  Address own;
  std::vector<Downlink> downlinks;
};

TEST_F(CrashmailTest, NotificationsArePackedWithTheirAddressesNamesAndText) {
  const System systems[] = {
      {"a node notifying a node in another zone and a point",
       {2, 280, 1, 0},
       {{{1, 100, 200, 0}, "Zone One Node", 1500, "1,500"},
        {{2, 280, 5, 3}, "Point Five", 700, "700"}}},
      {"a point system notifying a node", {2, 280, 1, 7}, {{{2, 280, 9, 0}, "Node Nine", 25000, "25,000"}}},
  };
  int number = 0;
  for (const auto& sys : systems) {
    SCOPED_TRACE(sys.label);
    fs::path dir = NewSystem("s" + std::to_string(number++));
    std::string names;
    for (std::size_t i = 0; i < sys.downlinks.size(); ++i) {
      const Downlink& d = sys.downlinks[i];
      std::string file = "F" + std::to_string(i) + ".ZIP";
      WriteFile(dir / "files" / ("f" + std::to_string(i) + ".zip"), std::string(d.bytes, 'z'));
      // A file attach waiting for pick-up (not Local: crashmail leaves it alone).
      WriteFile(dir / "netmail" / (std::to_string(10 + i) + ".msg"),
                StoredMessage("Sysop", d.name, "C:\\FILES\\" + file, d.address, sys.own, 0x0010,
                              "Your files."));
      names += d.address.Text() + " " + d.name + "/WRITEMSG\r\n";
    }
    WriteFile(dir / "NAMES.QLN", names);
    WriteFile(dir / "NOTIFY.TPL",
              "Dear @NAME,\r\n@BYTES bytes wait for @NODE since @DAYS days.\r\nDate: @DATE\r\n");
    WriteFile(dir / "QLN.CFG", QlnConfig("C:\\NETMAIL", sys.own.Text(), "ALL", 2));
    std::string screen = RunQln(dir);
    for (std::size_t i = 0; i < sys.downlinks.size(); ++i)
      EXPECT_NE(screen.find("Msg Created : C:\\NETMAIL\\" + std::to_string(2 + i) + ".MSG"),
                std::string::npos)
          << screen;

    WriteFile(dir / "crashmail.prefs", CrashmailConfig(dir, sys.own, ""));
    RunCrashmail(dir, "SCAN");

    std::vector<PacketMessage> packed;
    // Netmail packets in the outbound folders: outb for the own zone, outb.001 for zone 1.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      std::string folder = fs::relative(e.path(), dir).begin()->string();
      if (folder.rfind("outb", 0) != 0 || e.path().extension() != ".out") continue;
      for (const auto& m : ParsePacket(ReadAll(e.path()))) packed.push_back(m);
    }
    ASSERT_EQ(packed.size(), sys.downlinks.size()) << ReadAll(dir / "crashmail.out");

    for (const Downlink& d : sys.downlinks) {
      SCOPED_TRACE(d.name);
      const PacketMessage* m = nullptr;
      for (const auto& p : packed)
        if (p.packetDest == d.address) m = &p;
      ASSERT_NE(m, nullptr) << "no packet for " << d.address;
      EXPECT_EQ(m->packetOrig, sys.own);
      EXPECT_EQ(m->origNet, sys.own.net);
      EXPECT_EQ(m->origNode, sys.own.node);
      EXPECT_EQ(m->destNet, d.address.net);
      EXPECT_EQ(m->destNode, d.address.node);
      EXPECT_EQ(m->Kludge("INTL"), d.address.Short() + " " + sys.own.Short());
      EXPECT_EQ(m->Kludge("TOPT"), d.address.point ? std::to_string(d.address.point) : "");
      EXPECT_EQ(m->Kludge("FMPT"), sys.own.point ? std::to_string(sys.own.point) : "");
      EXPECT_EQ(m->Kludge("PID:"), "QLN v" QLN_VERSION " ");
      EXPECT_EQ(m->fromName, "Hold Report");
      EXPECT_EQ(m->toName, "Sysop");
      EXPECT_EQ(m->subject, "Files waiting");
      std::vector<std::string> body = m->BodyLines();
      ASSERT_GE(body.size(), 3u) << m->text;
      EXPECT_EQ(body[0], "Dear " + d.name + ",");
      EXPECT_EQ(body[1], d.groupedBytes + " bytes wait for " + d.address.Text() + " since 0 days.");
      EXPECT_EQ(body[2], "Date: " + Today("%a %d-%b-%y"));
    }
    // Crashmail marked what it sent, and left the waiting file attaches as they were.
    for (std::size_t i = 0; i < sys.downlinks.size(); ++i) {
      std::string sent = ReadAll(dir / "netmail" / (std::to_string(2 + i) + ".msg"));
      ASSERT_GT(sent.size(), 190u);
      EXPECT_EQ(Word(sent, 186) & 0x0108, 0x0108u) << "Local and Sent";
      EXPECT_EQ(Word(ReadAll(dir / "netmail" / (std::to_string(10 + i) + ".msg")), 186), 0x0010u);
    }
  }
}

TEST_F(CrashmailTest, NetmailTossedByCrashmailIsReported) {
  if (!OnPath("faketime"))
    GTEST_SKIP() << "faketime is not installed (Debian package faketime); it dates the packets";
  fs::path dir = NewSystem("s");
  WriteFile(dir / "files" / "a.zip", std::string(100, 'a'));
  WriteFile(dir / "files" / "b.zip", std::string(2000, 'b'));
  WriteFile(dir / "files" / "c.zip", std::string(30, 'c'));
  WriteFile(dir / "text.txt", "Your files wait for you.\n");

  // Packets made with crashmail's own tool, dated days back, tossed into a *.MSG area by a
  // filter that copies them there with their attributes, so that they stay waiting.
  struct Packet {
    const char* daysBack;
    const char* toName;
    const char* toAddress;
    const char* subject;
    bool attach;
  } packets[] = {
      {"-10d", "Point Five", "2:280/5.3", "C:\\FILES\\A.ZIP C:\\FILES\\B.ZIP", true},
      {"-3d", "Zone One", "1:100/200.0", "C:\\FILES\\C.ZIP", true},
      {"-1d", "Point Five", "2:280/5.3", "Hello", false},
  };
  for (const auto& p : packets) {
    std::string out = (dir / "crashwrite.out").string();
    int status = Shell(
        "cd " + Quoted(dir.string()) + " && faketime -f " + p.daysBack + " crashwrite DIR " +
        Quoted((dir / "packets").string()) + " FROMNAME 'Hold Sender' FROMADDR 2:280/1.0" +
        " TONAME " + Quoted(p.toName) + " TOADDR " + p.toAddress + " SUBJECT " +
        Quoted(p.subject) + (p.attach ? " FILEATTACH" : "") + " TEXT text.txt NOMSGID >>" +
        Quoted(out) + " 2>&1");
    ASSERT_EQ(status, 0) << ReadAll(out);
  }
  std::size_t made = 0;
  for (const auto& e : fs::directory_iterator(dir / "packets")) made += e.path().extension() == ".pkt";
  ASSERT_EQ(made, 3u) << ReadAll(dir / "crashwrite.out");
  WriteFile(dir / "crashmail.prefs",
            CrashmailConfig(dir, {2, 280, 1, 0},
                            "FILTER TYPE=NETMAIL\nCOPY HELD\nKILL\n"
                            "LOCALAREA \"HELD\" 2:280/1.0 MSG \"" + (dir / "held").string() +
                                "\"\n"));
  RunCrashmail(dir, "TOSSDIR " + Quoted((dir / "packets").string()) + " NOSECURITY");
  std::size_t tossed = 0;
  for (const auto& e : fs::directory_iterator(dir / "held")) tossed += e.path().extension() == ".msg";
  ASSERT_EQ(tossed, 3u) << ReadAll(dir / "crashmail.out");

  WriteFile(dir / "NAMES.QLN", "2:280/5.3 Point Five\r\n1:100/200.0 Zone One\r\n");
  WriteFile(dir / "QLN.CFG", QlnConfig("C:\\HELD", "2:280/1.0", "Hold Sender", 0));
  RunQln(dir);

  std::string report = ReadAll(dir / "reports" / "hold.asc");
  EXPECT_NE(report.find(ReportRow("Point Five", "10", "2,100", "2")), std::string::npos) << report;
  EXPECT_NE(report.find(ReportRow("Zone One", "3", "30", "1")), std::string::npos) << report;
  EXPECT_NE(report.find(" Total" + std::string(66 - 5, ' ') + "2,130     3\r\n"), std::string::npos)
      << report;
}

// The case of a held file attach for a downlink: before the tosser runs it shows from the netmail
// directory; crashmail SCAN then marks it Sent and moves the netmail into a .hut packet and the
// file into a .hlo flow file of its outbound, and with Outbound set the report shows the same
// destination with the same age, and the packet the netmail went into as one more file with its
// bytes, as the mailer will send it (without it, nothing waits any more).
TEST_F(CrashmailTest, HeldMailMovedIntoTheOutboundStillShows) {
  fs::path dir = NewSystem("s");
  const Address own{2, 280, 1, 0}, downlink{2, 280, 10, 0};
  const std::string file = (dir / "files" / "big.zip").string();
  WriteFile(file, std::string(123456, 'b'));
  // Held (Local, Hold): a file attach six days old, and a netmail three days old.
  WriteFile(dir / "netmail" / "2.msg",
            StoredMessage("Sysop", "Hub Ten", file, downlink, own, 0x0310, "Your file.", 6));
  WriteFile(dir / "netmail" / "3.msg",
            StoredMessage("Sysop", "Hub Ten", "Hello", downlink, own, 0x0300, "Call me.", 3));
  WriteFile(dir / "NAMES.QLN", "2:280/10.0 Hub Ten\r\n");
  const std::string row = ReportRow("Hub Ten", "6", "123,456", "1");
  const std::string totals = " Total" + std::string(66 - 7, ' ') + "123,456     1\r\n";

  WriteFile(dir / "QLN.CFG", QlnConfig("C:\\NETMAIL", own.Text(), "Sysop", 0));
  RunQln(dir);
  std::string before = ReadAll(dir / "reports" / "hold.asc");
  EXPECT_NE(before.find(row + std::string(79, '-') + "\r\n" + totals), std::string::npos) << before;

  WriteFile(dir / "crashmail.prefs", CrashmailConfig(dir, own, ""));
  RunCrashmail(dir, "SCAN");
  ASSERT_TRUE(fs::exists(dir / "outb" / "0118000a.hut")) << ReadAll(dir / "crashmail.out");
  ASSERT_TRUE(fs::exists(dir / "outb" / "0118000a.hlo")) << ReadAll(dir / "crashmail.out");
  EXPECT_EQ(Word(ReadAll(dir / "netmail" / "2.msg"), 186) & 0x0008, 0x0008u) << "Sent";

  RunQln(dir);
  std::string without = ReadAll(dir / "reports" / "hold.asc");
  EXPECT_NE(without.find(" Total" + std::string(66 - 1, ' ') + "0     0\r\n"), std::string::npos)
      << without;

  WriteFile(dir / "QLN.CFG",
            QlnConfig("C:\\NETMAIL", own.Text(), "Sysop", 0, "Outbound C:\\OUTB\r\n"));
  RunQln(dir);
  std::string after = ReadAll(dir / "reports" / "hold.asc");
  std::string grouped = std::to_string(123456 + fs::file_size(dir / "outb" / "0118000a.hut"));
  grouped.insert(grouped.size() - 3, ",");
  std::string expected = before;
  for (const std::string& line : {row, totals}) {
    std::string now = line;
    now.replace(now.find("123,456     1"), 13,
                std::string(7 - grouped.size(), ' ') + grouped + "     2");
    expected.replace(expected.find(line), line.size(), now);
  }
  EXPECT_EQ(after, expected);
  std::string log = ReadAll(dir / "reports" / "hold.rep");
  EXPECT_NE(log.find(" | 0118000a.hut hold packet for 2:280/10.0: 2 messages, the oldest of " +
                     Today("%d %b %y", 6)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" | 0118000a.hlo hold flow file for 2:280/10.0: 1 of 1 file found, 123456 "
                     "bytes, queued " +
                     Today("%d-%b-%y")),
            std::string::npos)
      << log;
}

// The tosser scans the netmail directory before every single write of a notification (as a
// mailer's event may start it at any moment): it never finds a message to pack until the
// notification is whole, and then packs it once, with all its text.
TEST_F(CrashmailTest, AScanBetweenTheWritesOfANotificationNeverPacksHalfAMessage) {
  fs::path dir = NewSystem("s");
  const Address own{2, 280, 1, 0}, downlink{2, 280, 9, 0};
  WriteFile(dir / "files" / "f.zip", std::string(5000, 'z'));
  WriteFile(dir / "netmail" / "10.msg", StoredMessage("Sysop", "Node Nine", "C:\\FILES\\F.ZIP",
                                                      downlink, own, 0x0010, "Your files."));
  WriteFile(dir / "NAMES.QLN", downlink.Text() + " Node Nine/WRITEMSG\r\n");
  WriteFile(dir / "NOTIFY.TPL", "Dear @NAME,\r\n@BYTES bytes wait.\r\nThe end.\r\n");
  WriteFile(dir / "QLN.CFG", QlnConfig("C:\\NETMAIL", own.Text(), "ALL", 2));
  WriteFile(dir / "crashmail.prefs", CrashmailConfig(dir, own, ""));

  const std::string scan = "crashmail SETTINGS " + Quoted((dir / "crashmail.prefs").string()) +
                           " SCAN >>" + Quoted((dir / "scans.out").string()) + " 2>&1";
  std::string out = (dir / "qln.out").string();
  int status = Shell("cd " + Quoted(dir.string()) +
                     " && env -u POINTNET QLN_DRIVE_C=" + Quoted(dir.string()) +
                     " QLN='C:\\' LD_PRELOAD=" QLN_FAULT_SHIM
                     " QLN_FAULT_PATH=/netmail/.qln- QLN_FAULT=run QLN_FAULT_COMMAND=" +
                     Quoted(scan) + " ASAN_OPTIONS=verify_asan_link_order=0 " + Quoted(QLN_BINARY) +
                     " 'C:\\QLN.CFG' </dev/null >" + Quoted(out) + " 2>&1");
  EXPECT_EQ(status, 0) << ReadAll(out);
  // A scan before each of the notification's writes: header, kludges, three lines, the end.
  std::string scans = ReadAll(dir / "scans.out");
  std::size_t ran = 0;
  for (std::size_t at = scans.find("CrashMail end"); at != std::string::npos;
       at = scans.find("CrashMail end", at + 1))
    ++ran;
  EXPECT_GE(ran, 6u) << scans;
  std::size_t none = 0;
  for (std::size_t at = scans.find("No messages exported"); at != std::string::npos;
       at = scans.find("No messages exported", at + 1))
    ++none;
  EXPECT_EQ(none, ran) << "a scan found a message to pack:\n" << scans;

  RunCrashmail(dir, "SCAN");
  std::vector<PacketMessage> packed;
  for (const auto& e : fs::recursive_directory_iterator(dir / "outb"))
    if (e.path().extension() == ".out")
      for (const auto& m : ParsePacket(ReadAll(e.path()))) packed.push_back(m);
  ASSERT_EQ(packed.size(), 1u) << ReadAll(dir / "crashmail.out");
  std::vector<std::string> body = packed[0].BodyLines();
  ASSERT_GE(body.size(), 3u) << packed[0].text;
  EXPECT_EQ(body[0], "Dear Node Nine,");
  EXPECT_EQ(body[1], "5,000 bytes wait.");
  EXPECT_EQ(body[2], "The end.");
}

// crashmail with MSG_HIGHWATER keeps the highest number it has scanned in 1.msg and never looks
// below it again. A notification goes above that mark, though lower numbers are free, and the
// next SCAN exports it.
TEST_F(CrashmailTest, NotificationAboveTheHighWaterMarkIsExported) {
  fs::path dir = NewSystem("s");
  const Address own{2, 280, 1, 0}, downlink{2, 280, 10, 0};
  const std::string file = (dir / "files" / "big.zip").string();
  WriteFile(file, std::string(5000, 'b'));
  // A file attach waiting for pick-up (not Local: crashmail leaves it alone), and a netmail that
  // crashmail exports, both well above the first free number.
  WriteFile(dir / "netmail" / "7.msg",
            StoredMessage("Sysop", "Hub Ten", file, downlink, own, 0x0010, "Your file."));
  WriteFile(dir / "netmail" / "9.msg",
            StoredMessage("Sysop", "Hub Ten", "Hello", downlink, own, 0x0100, "Call me."));
  WriteFile(dir / "crashmail.prefs", CrashmailConfig(dir, own, "MSG_HIGHWATER\n"));
  RunCrashmail(dir, "SCAN");
  const std::string mark = ReadAll(dir / "netmail" / "1.msg");
  ASSERT_GE(mark.size(), 190u) << "crashmail wrote no high-water mark";
  ASSERT_EQ(Word(mark, 184), 9u) << "the high-water mark";

  WriteFile(dir / "NAMES.QLN", "2:280/10.0 Hub Ten /WRITEMSG\r\n");
  WriteFile(dir / "NOTIFY.TPL", "Dear @NAME, @BYTES bytes wait.\r\n");
  WriteFile(dir / "QLN.CFG", QlnConfig("C:\\NETMAIL", own.Text(), "Sysop", 2));
  std::string screen = RunQln(dir);
  EXPECT_NE(screen.find("Msg Created : C:\\NETMAIL\\10.MSG"), std::string::npos) << screen;
  ASSERT_TRUE(fs::exists(dir / "netmail" / "10.msg"));
  EXPECT_FALSE(fs::exists(dir / "netmail" / "2.msg"));

  RunCrashmail(dir, "SCAN");
  EXPECT_EQ(Word(ReadAll(dir / "netmail" / "10.msg"), 186) & 0x0108, 0x0108u) << "Local and Sent";
  EXPECT_EQ(Word(ReadAll(dir / "netmail" / "1.msg"), 184), 10u) << "the mark moved past it";
  std::size_t packed = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "outb")) {
    if (e.path().extension() != ".out") continue;
    for (const auto& m : ParsePacket(ReadAll(e.path())))
      if (m.subject == "Files waiting") ++packed;
  }
  EXPECT_EQ(packed, 1u) << ReadAll(dir / "crashmail.out");
}

}  // namespace
