// Every queue a mailer keeps, end to end: two outbounds of different zones with one node in both,
// Amiga-style names for a node and a point, and the mailer's hold flags; rows merged and totals
// checked against figures worked out by hand.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/e2e/outbound_fixture.h"
#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

// Clock: 22-Dec-26 12:00. By hand:
//   2:280/10.0  0118000a.flo 100 bytes of 18-Dec (4 days) + 2.280.10.0.hut of 10 Dec (12 days)
//               -> 12 days, 100 bytes, 1 file
//   2:280/10.3  2.280.10.3.clo 30 bytes of 19-Dec -> 3 days, 30 bytes, 1 file
//   1:100/1.0   1.100.1.0.flo in C:\OUTB, 2000 bytes of 20-Dec (2 days)
//             + 00640001.flo in C:\OTHER (zone 1 by its line), 7 bytes of 07-Dec (15 days)
//               -> 15 days, 2007 bytes, 2 files
//   total 100 + 30 + 2007 = 2137 bytes, 4 files.
TEST_F(ReportSystem, TwoOutboundsAmigaStyleNamesAndHoldFlags) {
  Write("c/sys/names.qln",
        "2:280/10.0 Hub Ten\r\n2:280/10.3 Point Three\r\n1:100/1.0 Zone One\r\n");
  const std::pair<const char*, int> files[] = {
      {"a.zip", 100}, {"p.zip", 30}, {"b.zip", 2000}, {"c.zip", 7}};
  for (const auto& [name, size] : files)
    Write("c/files/" + std::string(name), std::string(size, 'z'));
  for (const char* d : {"c/outb", "c/other"}) fs::create_directories(root_ + "/" + d);

  Write("c/outb/0118000a.flo", "C:\\FILES\\A.ZIP\r\n");
  Date(root_ + "/c/outb/0118000a.flo", 2026, 12, 18);
  Write("c/outb/2.280.10.0.HUT", Packet({"10 Dec 26  09:30:00"}));
  Write("c/outb/0118000a.hld", std::to_string(Noon(2026, 12, 23)) + "\n");  // to come
  Write("c/outb/2.280.10.3.clo", "C:\\FILES\\P.ZIP\r\n");
  Date(root_ + "/c/outb/2.280.10.3.clo", 2026, 12, 19);
  Write("c/outb/2.280.10.3.hld", std::to_string(Noon(2026, 12, 1)));  // passed: no note
  Write("c/outb/1.100.1.0.flo", "C:\\FILES\\B.ZIP\r\n");
  Date(root_ + "/c/outb/1.100.1.0.flo", 2026, 12, 20);
  Write("c/outb/2.280.10.flo.tmp", "");
  Write("c/other/00640001.flo", "C:\\FILES\\C.ZIP\r\n");
  Date(root_ + "/c/other/00640001.flo", 2026, 12, 7);
  Write("c/other/00640001.hld", "soon");  // no time that can be read

  Config config;
  realFileTimes_ = true;
  config.keywordLines = {"Outbound C:\\OUTB", "Outbound C:\\OTHER 1"};
  ASSERT_EQ(RunQln(config), 0);

  const std::vector<std::string> rows = {Row("Hub Ten", "12", "100", "1"),
                                         Row("Point Three", "3", "30", "1"),
                                         Row("Zone One", "15", "2.007", "2")};
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(Totals("2.137", "4"))})));

  const std::string until = ", held by the mailer until 23-Dec-26 12:00 (0118000a.hld)";
  const std::string found = ": 1 of 1 file found, ";
  const std::string oldest = "10 Dec 26  09:30:00";
  const std::vector<std::string> outboundLog = Join({
      {" x Reading the outbound C:\\OUTB for zone 2",
       " * C:\\OUTB\\2.280.10.flo.tmp left alone: no mail file",
       " + Accessed C:\\OUTB\\1.100.1.0.flo, result : 0"},
      Found("C:\\FILES\\B.ZIP", "2000"),
      {" | 1.100.1.0.flo normal flow file for 1:100/1.0" + found + "2000 bytes, queued 20-Dec-26",
       " + Accessed C:\\OUTB\\2.280.10.0.HUT, result : 0",
       " | 2.280.10.0.HUT hold packet for 2:280/10.0: 1 message, the oldest of " + oldest + until,
       " + Accessed C:\\OUTB\\0118000a.flo, result : 0"},
      Found("C:\\FILES\\A.ZIP", "100"),
      {" | 0118000a.flo normal flow file for 2:280/10.0" + found + "100 bytes, queued 18-Dec-26" +
           until,
       " + Accessed C:\\OUTB\\2.280.10.3.clo, result : 0"},
      Found("C:\\FILES\\P.ZIP", "30"),
      {" | 2.280.10.3.clo crash flow file for 2:280/10.3" + found + "30 bytes, queued 19-Dec-26",
       " x Reading the outbound C:\\OTHER for zone 1",
       " + Accessed C:\\OTHER\\00640001.flo, result : 0"},
      Found("C:\\FILES\\C.ZIP", "7"),
      {" | 00640001.flo normal flow file for 1:100/1.0" + found +
       "7 bytes, queued 07-Dec-26, held by the mailer (00640001.hld)"},
  });
  std::string log = Read("c/out/hold.rep");
  std::size_t at = log.find(outboundLog.front());
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at, CrLf(outboundLog).size()), CrLf(outboundLog));
}

// The same directory reached by two Outbound lines (the second outbound named as the first's
// zone directory) is read once.
TEST_F(ReportSystem, ADirectoryTwoOutboundLinesReachIsReadOnce) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  Write("c/files/a.zip", std::string(40, 'a'));
  fs::create_directories(root_ + "/c/outb.001");
  Write("c/outb.001/00640001.flo", "C:\\FILES\\A.ZIP\r\n");
  Config config;
  config.keywordLines = {"Outbound C:\\OUTB", "Outbound C:\\OUTB.001 1"};
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(
      Read("c/out/hold.asc"),
      CrLf(Join({AscHead(), {Row("1:100/1.0", "0", "40", "1")}, AscTail(Totals("40", "1"))})));
  const std::string log = Read("c/out/hold.rep");
  for (const char* line :
       {" x C:\\OUTB not found\r\n", " x Reading the outbound C:\\outb.001 for zone 1\r\n",
        " x C:\\OUTB.001 already read\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(log.find(" x Reading the outbound C:\\OUTB.001"), std::string::npos) << log;
}

}  // namespace
}  // namespace qln::e2e
