// The report run end to end: heading, named and unlisted rows, totals and closing banner on the
// screen, in the .ASC and .ANS files, in the run log and in the adopted list.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <map>

#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

/// A row of the .ANS file: the node colour before the label, the size colour before the last
/// 21 characters (bytes and files).
std::string Coloured(const std::string& node, const std::string& size, const std::string& row) {
  std::size_t split = row.size() - 21;
  return node + row.substr(0, split) + size + row.substr(split);
}

TEST_F(ReportSystem, NoMessageFiles) {
  Write("c/sys/names.qln", "2:280/5.0 Joe Bloggs\r\n");
  Write("c/net/readme.txt", "not a message");
  fs::create_directories(root_ + "/c/net/X.MSG");  // a directory is no message file

  ASSERT_EQ(RunQln(Config{}), 0);

  const std::string totals =
      " Total                                                                 0     0";
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), AscTail(totals)})));
  EXPECT_EQ(Read("c/out/hold.ans"), CrLf(Join({AnsHead(), AnsTail(totals)})));
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf(Join({LogHead(),
                       {" x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found",
                        " x 1 names read from C:\\SYS\\NAMES.QLN", " x Searching for COLORS.QLN",
                        " x COLORS.QLN not found"}})));
  EXPECT_TRUE(Exists("c/vx/adopted.qln"));
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");
  EXPECT_EQ(Transcript(), Lf({" Things waiting to be picked up...", "", kHeading, kScreenRule,
                              " No *.MSG files found in the directory specified...C:\\NET\\",
                              kScreenRule, totals, "", "Quorlen v" QLN_VERSION}));
}

// Zone colours, a destination named twice, a zone without colours, an unlisted destination.
TEST_F(ReportSystem, NamedRowsWithZoneColours) {
  Write("c/sys/colors.qln",
        "14  title\r\n11  heading\r\n9   rule\r\n13  totals\r\n"
        "; zone node size\r\n2 13 12\r\n1 10 15\r\n");
  Write("c/sys/names.qln",
        "; my downlinks\r\n"
        "1:105/42.0 Uncle Sam\r\n"
        "2:280/5.0 Joe Bloggs\r\n"
        "3:634/384.0 Far Away\r\n"
        "2:280/5.0 Joe again\r\n"
        "2:280/6.0 Nothing waiting\r\n");
  Write("c/files/uncle.zip", std::string(2000000, 'u'));
  Write("c/files/JOE.ZIP", std::string(1234, 'j'));
  Write("c/files/far.zip", std::string(10, 'f'));
  Write("c/files/seven.zip", std::string(7, 's'));

  Message uncle;
  uncle.toNet = 105;
  uncle.toNode = 42;
  uncle.attributes = 0x0110;
  uncle.subject = "C:\\FILES\\UNCLE.ZIP";
  uncle.text = "\x01INTL 1:105/42 2:280/1\rHi\r";
  Write("c/net/1.msg", uncle.Bytes());

  Message joe;
  joe.toNode = 5;
  joe.attributes = 0x0110;
  joe.subject = "C:\\FILES\\JOE.ZIP";
  joe.date = "12 Dec 26  08:00:00";
  Write("c/net/2.MSG", joe.Bytes());

  Message far;
  far.toNet = 634;
  far.toNode = 384;
  far.attributes = 0x0110;
  far.subject = "C:\\FILES\\FAR.ZIP";
  far.date = "22 Dec 26  11:00:00";
  far.text = "\x01INTL 3:634/384 2:280/1\r";
  Write("c/net/3.msg", far.Bytes());

  Message plain;  // no file attached: a date for 2:280/6, no row
  plain.toNode = 6;
  Write("c/net/4.msg", plain.Bytes());

  Message seven;
  seven.toNode = 7;
  seven.attributes = 0x0110;
  seven.subject = "C:\\FILES\\SEVEN.ZIP";
  seven.date = "20 Dec 26  10:00:00";
  seven.text = "no line end";
  Write("c/net/5.msg", seven.Bytes());

  ASSERT_EQ(RunQln(Config{}), 0);

  const std::string uncleRow =
      " Uncle Sam                                             1       2.000.000     1";
  const std::string joeRow =
      " Joe Bloggs                                           10           1.234     1";
  const std::string farRow =
      " Far Away                                              0              10     1";
  const std::string joeAgainRow =
      " Joe again                                            10           1.234     1";
  const std::string sevenRow =
      " 2:280/7.0                                             2               7     1";
  // 2:280/5 counts twice in the bytes, once in the files.
  const std::string totals =
      " Total                                                         2.002.485     4";

  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), {uncleRow, joeRow, farRow, joeAgainRow, sevenRow},
                       AscTail(totals)})));

  const std::string green = "\x1b[1;32m", white = "\x1b[1;37m", purple = "\x1b[1;35m",
                    red = "\x1b[1;31m";
  EXPECT_EQ(Read("c/out/hold.ans"),
            CrLf({"\x0c\x1b[1;33m Things waiting to be picked up...", "",
                  "\x1b[1;33mReport created : 22-Dec-26 12:00", "", "\x1b[1;36m" + kHeading,
                  "\x1b[1;34m" + kAnsRule, Coloured(green, white, uncleRow),
                  Coloured(purple, red, joeRow),
                  Coloured(purple, red, farRow),  // zone 3 has no colours: zone 2's stay
                  Coloured(purple, red, joeAgainRow),
                  Coloured(purple, red, sevenRow),  // unlisted rows keep the last colours
                  "\x1b[1;34m" + kAnsRule, "\x1b[1;35m" + totals, "",
                  "\x1b[1;33mQuorlen v" QLN_VERSION, "", "\x1b[1;35mBye_now\x01\x1b[0m"}));

  std::map<std::string, std::vector<std::string>> blocks = {
      {"1.msg", MessageLog("1.MSG", "File Local", Found("C:\\FILES\\UNCLE.ZIP", "2000000"))},
      {"2.MSG", MessageLog("2.MSG", "File Local", Found("C:\\FILES\\JOE.ZIP", "1234"))},
      {"3.msg", MessageLog("3.MSG", "File Local", Found("C:\\FILES\\FAR.ZIP", "10"))},
      {"4.msg", MessageLog("4.MSG", "Local")},
      {"5.msg", {" + Accessed C:\\NET\\5.MSG, result : 0",
                 " | 5.MSG no line end Flags : File Local  ",
                 " \xfe Searching for C:\\FILES\\SEVEN.ZIP",
                 " * C:\\FILES\\SEVEN.ZIP found, size = 7"}},
  };
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf(Join({LogHead(),
                       {" x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found",
                        " x 5 names read from C:\\SYS\\NAMES.QLN", " x Searching for COLORS.QLN",
                        " x C:\\SYS\\COLORS.QLN found", " x 2 names read from C:\\SYS\\COLORS.QLN"},
                       InListingOrder(ListingOrder(), blocks)})));

  EXPECT_EQ(Read("c/vx/adopted.qln"), "2:280/7.0      2:280/7.0      \r\n");
  EXPECT_EQ(Transcript(),
            Lf({" Things waiting to be picked up...", "", kHeading, kScreenRule, uncleRow, joeRow,
                farRow, joeAgainRow, sevenRow, kScreenRule, totals, "", "Quorlen v" QLN_VERSION}));
}

// Without a name list every destination with bytes is unlisted, in the order the scan met
// them; with ShowUnlisted off the report has no rows, but the files still count.
TEST_F(ReportSystem, NoNameList) {
  Write("c/files/a.zip", std::string(100, 'a'));
  Write("c/files/b.zip", std::string(200, 'b'));
  const std::map<std::string, std::uint16_t> nodeOf = {{"1.msg", 5}, {"2.msg", 6}, {"3.msg", 8}};
  const std::map<std::uint16_t, std::string> rowOf = {
      {5, " 2:280/5.0                                             1             100     1"},
      {6, " 2:280/6.0                                             1             200     1"}};
  Message m;
  m.attributes = 0x0110;
  m.toNode = 5;
  m.subject = "C:\\FILES\\A.ZIP";
  Write("c/net/1.msg", m.Bytes());
  m.toNode = 6;
  m.subject = "C:\\FILES\\B.ZIP";
  Write("c/net/2.msg", m.Bytes());
  m.toNode = 8;
  m.attributes = 0x0100;
  m.subject = "Hello";
  Write("c/net/3.msg", m.Bytes());

  // Without a name list the report is written, and the scheduler hears that nobody was named.
  ASSERT_EQ(RunQln(Config{}), 3);
  EXPECT_EQ(StdErr(), "qln: NAMES.QLN: File not found\n");

  std::vector<std::string> rows, adopted;
  for (const std::string& f : ListingOrder()) {
    std::uint16_t node = nodeOf.at(f);
    if (node == 8) continue;
    rows.push_back(rowOf.at(node));
    std::string label = "2:280/" + std::to_string(node) + ".0";
    adopted.push_back(label + "      " + label + "      ");
  }
  const std::string totals =
      " Total                                                               300     2";
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(totals)})));
  EXPECT_EQ(Read("c/vx/adopted.qln"), CrLf(adopted));
  std::string log = Read("c/out/hold.rep");
  EXPECT_NE(log.find("\r\n x Searching for NAMES.QLN\r\n x NAMES.QLN not found\r\n"
                     " x Searching for COLORS.QLN\r\n"),
            std::string::npos)
      << log;

  Config hidden;
  hidden.showUnlisted = "N";
  ASSERT_EQ(RunQln(hidden), 3);
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(),
                       AscTail(" Total                                                    "
                               "             0     2")})));
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");
}

// A report file that cannot be created is left out and the other goes on; an adopted list that
// cannot be created is logged and the report goes on.
TEST_F(ReportSystem, FilesThatCannotBeCreated) {
  fs::create_directories(root_ + "/c/out/hold.asc");
  fs::remove_all(root_ + "/c/vx");
  Write("c/sys/names.qln", "2:280/5.0 Joe Bloggs\r\n");
  Write("c/files/joe.zip", std::string(1234, 'j'));
  Message m;
  m.toNode = 5;
  m.attributes = 0x0110;
  m.subject = "C:\\FILES\\JOE.ZIP";
  Write("c/net/1.msg", m.Bytes());

  ASSERT_EQ(RunQln(Config{}), 3);
  EXPECT_EQ(StdErr(), "qln: C:\\OUT\\HOLD.ASC: Access denied\nqln: c:\\vx\\adopted.qln (" + root_ +
                          "/c/vx/adopted.qln): Path not found\n");

  const std::string row =
      " Joe Bloggs                                            1           1.234     1";
  const std::string totals =
      " Total                                                             1.234     1";
  EXPECT_TRUE(fs::is_directory(root_ + "/c/out/hold.asc"));
  EXPECT_EQ(Read("c/out/hold.ans"),
            CrLf(Join({AnsHead(), {Coloured("\x1b[1;36m", "\x1b[1;33m", row)}, AnsTail(totals)})));
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf({" x C:\\OUT\\HOLD.ASC could not be created (Access denied)",
                  " x C:\\OUT\\HOLD.ANS successfully created", " * Version : v" QLN_VERSION,
                  " x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found",
                  " x 1 names read from C:\\SYS\\NAMES.QLN", " x Searching for COLORS.QLN",
                  " x COLORS.QLN not found", " + Accessed C:\\NET\\1.MSG, result : 0",
                  " | 1.MSG  Flags : File Local  ", " \xfe Searching for C:\\FILES\\JOE.ZIP",
                  " * C:\\FILES\\JOE.ZIP found, size = 1234",
                  " x c:\\vx\\adopted.qln (" + root_ +
                      "/c/vx/adopted.qln) could not be created (Path not found)"}));
  EXPECT_FALSE(Exists("c/vx"));
  EXPECT_EQ(Transcript(), Lf({" Things waiting to be picked up...", "", kHeading, kScreenRule, row,
                              kScreenRule, totals, "", "Quorlen v" QLN_VERSION}));
}

// A name list that is found but cannot be opened stops the run with status 1: here it is a
// socket, which no open succeeds on.
TEST_F(ReportSystem, ANameListThatCannotBeOpenedEndsTheRun) {
  const fs::path here = fs::current_path();
  fs::current_path(root_ + "/c/sys");  // a short socket path, whatever the folder's length
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "names.qln");
  int bound = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  fs::current_path(here);
  ASSERT_EQ(bound, 0);

  int status = RunQln(Config{});
  ::close(sock);
  ASSERT_EQ(status, 1);

  EXPECT_EQ(Transcript(), "Error 21 reading C:\\SYS\\NAMES.QLN, exiting...\n");
  EXPECT_EQ(StdErr(), "qln: C:\\SYS\\NAMES.QLN: Error 21\n");
  EXPECT_EQ(Read("c/out/hold.rep"),
            CrLf(Join({LogHead(),
                       {" x Searching for NAMES.QLN", " x C:\\SYS\\NAMES.QLN found"}})));
  EXPECT_EQ(Read("c/out/hold.asc"), "");
  EXPECT_FALSE(Exists("c/vx/adopted.qln"));
}


// Notifications in a whole run: each marked named row gets its message, announced on the screen
// directly above the row and nowhere else; an "/AKA" entry's message goes to its AKA; rows that
// are not marked and unlisted rows get none.
TEST_F(ReportSystem, NotificationsAnnouncedAboveTheirRows) {
  Write("c/sys/names.qln",
        "2:280/5.0 Joe Bloggs /WRITEMSG\r\n"
        "2:280/6.0 Not marked\r\n"
        "2:280/5.0 Joe again /writemsg /AKA 2:280/9.0\r\n");
  Write("c/files/joe.zip", std::string(1234, 'j'));
  Write("c/files/six.zip", std::string(10, 's'));
  Write("c/files/seven.zip", std::string(7, 's'));
  const std::pair<std::uint16_t, const char*> attaches[] = {
      {5, "C:\\FILES\\JOE.ZIP"}, {6, "C:\\FILES\\SIX.ZIP"}, {7, "C:\\FILES\\SEVEN.ZIP"}};
  int number = 1;
  for (const auto& [node, file] : attaches) {
    Message m;
    m.toNode = node;
    m.attributes = 0x0110;
    m.subject = file;
    Write("c/net/" + std::to_string(number++) + ".msg", m.Bytes());
  }
  Config config;
  config.notifyFirstNumber = "1";  // 1 to 3 are taken: the notifications are 4 and 5

  ASSERT_EQ(RunQln(config), 0);

  auto row = [](const std::string& label, const std::string& bytes) {
    return " " + label + std::string(51 - label.size(), ' ') + "   1 " +
           std::string(15 - bytes.size(), ' ') + bytes + "     1";
  };
  const std::vector<std::string> rows = {row("Joe Bloggs ", "1.234"), row("Not marked", "10"),
                                         row("Joe again  ", "1.234"), row("2:280/7.0", "7")};
  const std::string totals =
      " Total                                                             2.485     3";
  EXPECT_EQ(Transcript(),
            Lf({" Things waiting to be picked up...", "", kHeading, kScreenRule,
                "Msg Created : C:\\NET\\4.MSG", rows[0], rows[1], "Msg Created : C:\\NET\\5.MSG",
                rows[2], rows[3], kScreenRule, totals, "", "Quorlen v" QLN_VERSION}));
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(totals)})));
  EXPECT_EQ(Read("c/out/hold.rep").find("Msg"), std::string::npos);

  const std::string end("\r\n\0", 3);
  const std::pair<const char*, std::string> sent[] = {
      {"c/net/4.msg", "\x01INTL 2:280/5 2:280/1\r\n\x01PID: QLN v" QLN_VERSION " \r\n" + end},
      {"c/net/5.msg", "\x01INTL 2:280/9 2:280/1\r\n\x01PID: QLN v" QLN_VERSION " \r\n" + end}};
  for (const auto& [file, text] : sent) {
    std::string bytes = Read(file);
    ASSERT_GT(bytes.size(), 190u) << file;
    EXPECT_EQ(bytes.substr(190), text) << file;
  }
  EXPECT_EQ(ListingOrder().size(), 5u);
}
// Addresses as crashmail and binkd write them: three parts mean point 0 and "@domain" is left
// out, in line 6, in the name list and after /AKA; a three-part entry is listed and notified.
TEST_F(ReportSystem, ThreePartAddressesMeanPointZero) {
  Write("c/sys/names.qln",
        CrLf({"2:250/20 Andy /WRITEMSG", "2:250/21@fidonet Bea /WRITEMSG /AKA 2:250/22"}));
  Write("c/files/a.zip", std::string(10, 'a'));
  int number = 1;
  for (std::uint16_t node : {20, 21}) {
    Message m;
    m.toNet = 250;
    m.toNode = node;
    m.fromNet = 250;
    m.fromNode = 17;
    m.attributes = 0x0110;
    m.subject = "C:\\FILES\\A.ZIP";
    m.text = "\x01INTL 2:250/" + std::to_string(node) + " 2:250/17\r";
    Write("c/net/" + std::to_string(number++) + ".msg", m.Bytes());
  }
  Config config;
  config.ownAddress = "2:250/17@fidonet";
  config.notifyFirstNumber = "10";
  ASSERT_EQ(RunQln(config), 0) << StdErr();
  const std::string asc = Read("c/out/hold.asc");
  EXPECT_NE(asc.find(" Andy "), std::string::npos) << asc;
  EXPECT_NE(asc.find(" Bea "), std::string::npos) << asc;
  EXPECT_EQ(Read("c/vx/adopted.qln"), "");
  const std::string end("\r\n\0", 3);
  EXPECT_EQ(Read("c/net/10.msg").substr(190),
            "\x01INTL 2:250/20 2:250/17\r\n\x01PID: QLN v" QLN_VERSION " \r\n" + end);
  EXPECT_EQ(Read("c/net/11.msg").substr(190),
            "\x01INTL 2:250/22 2:250/17\r\n\x01PID: QLN v" QLN_VERSION " \r\n" + end);
}

// An absolute host path is shown as written, with "/", and the files in it by their real names:
// the messages, a notification, the report files and the log.
TEST_F(ReportSystem, AnAbsoluteHostPathIsShownAsWrittenWithRealNames) {
  fs::create_directories(root_ + "/c/out/hold.rep");  // a log that cannot be created
  Write("c/out/Hold.Ans", "the old one");
  Write("c/sys/names.qln", "2:280/5.0 Joe /WRITEMSG\r\n");
  Write("c/files/joe.zip", std::string(1234, 'j'));
  Message m;
  m.toNode = 5;
  m.attributes = 0x0110;
  m.subject = "C:\\FILES\\JOE.ZIP";
  Write("c/net/1.msg", m.Bytes());
  Config config;
  config.netmailDir = root_ + "/c/net";
  config.reportBaseName = root_ + "/c/out/hold";
  config.notifyFirstNumber = "2";
  ASSERT_EQ(RunQln(config), 3);
  const std::string out = root_ + "/c/out/";
  EXPECT_EQ(StdErr(), "qln: " + out + "hold.rep: Access denied\n");
  // A long path runs on into the next row of the screen.
  std::string screen = Transcript();
  std::erase(screen, '\n');
  EXPECT_NE(screen.find("Msg Created : " + root_ + "/c/net/2.msg"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error creating " + out + "hold.rep"), std::string::npos) << screen;
  EXPECT_TRUE(Exists("c/net/2.msg"));
  EXPECT_TRUE(Exists("c/out/hold.asc"));
  EXPECT_NE(Read("c/out/Hold.Ans"), "the old one");

  fs::remove(root_ + "/c/out/hold.rep");
  config.notifyFirstNumber = "0";
  ASSERT_EQ(RunQln(config), 0);
  const std::string log = Read("c/out/hold.rep");
  for (const std::string& line :
       {" x " + out + "hold.asc successfully created\r\n",
        " x " + out + "Hold.Ans successfully created\r\n",
        " + Accessed " + root_ + "/c/net/1.msg, result : 0\r\n", std::string(" | 1.msg  Flags")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
}

}  // namespace
}  // namespace qln::e2e
