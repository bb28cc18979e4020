// Every queue a mailer keeps, end to end: two outbounds of different zones with one node in both,
// Amiga-style names for a node and a point, the mailer's hold flags, a flow file marked sent
// after it was born, and file boxes of both kinds; rows merged and totals checked against
// figures worked out by hand.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/e2e/outbound_fixture.h"
#include "tests/e2e/report_fixture.h"
#include "util/dates.h"

namespace qln::e2e {
namespace {

// Clock: 22-Dec-26 12:00. By hand:
//   2:280/10.0  0118000a.flo 100 bytes of 18-Dec (4 days) + 2.280.10.0.hut of 10 Dec (12 days,
//               a packet of 116 bytes) -> 12 days, 216 bytes, 2 files
//   2:280/10.3  2.280.10.3.clo 30 bytes of 19-Dec -> 3 days, 30 bytes, 1 file
//   1:100/1.0   1.100.1.0.flo in C:\OUTB, 2000 bytes of 20-Dec (2 days)
//             + 00640001.flo in C:\OTHER (zone 1 by its line), 7 bytes of 07-Dec (15 days)
//               -> 15 days, 2007 bytes, 2 files
//   total 216 + 30 + 2007 = 2253 bytes, 5 files.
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

  ASSERT_EQ(Packet({"10 Dec 26  09:30:00"}).size(), 116u);
  const std::vector<std::string> rows = {Row("Hub Ten", "12", "216", "2"),
                                         Row("Point Three", "3", "30", "1"),
                                         Row("Zone One", "15", "2.007", "2")};
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(Totals("2.253", "5"))})));

  const std::string until = ", held by the mailer until 23-Dec-26 12:00 (0118000a.hld)";
  const std::string found = ": 1 of 1 file found, ";
  const std::string oldest = "10 Dec 26  09:30:00";
  const std::vector<std::string> outboundLog = Join({
      {" x Reading the outbound C:\\OUTB for zone 2",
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
           "7 bytes, queued 07-Dec-26, held by the mailer (00640001.hld)",
       // Judged once every flow file is read: new (its times are ahead of the run's clock).
       " * C:\\OUTB\\2.280.10.flo.tmp left alone: no mail file"},
  });
  std::string log = Read("c/out/hold.rep");
  std::size_t at = log.find(outboundLog.front());
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at, CrLf(outboundLog).size()), CrLf(outboundLog));
}

// binkd marks each line it sent in place, which moves the flow file's last change: the mail still
// waits since the flow file was born, on a file system that keeps birth times.
TEST_F(ReportSystem, AFlowFileMarkedSentLaterKeepsItsBirthDate) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  Write("c/files/a.zip", std::string(25, 'a'));
  fs::create_directories(root_ + "/c/outb");
  const std::string flow = root_ + "/c/outb/0118000a.flo";
  Write("c/outb/0118000a.flo", "~C:\\FILES\\SENT.ZIP\r\nC:\\FILES\\A.ZIP\r\n");
  struct statx sx{};
  ASSERT_EQ(::statx(AT_FDCWD, flow.c_str(), 0, STATX_BTIME, &sx), 0);
  if ((sx.stx_mask & STATX_BTIME) == 0)
    GTEST_SKIP() << "the file system of " << root_ << " keeps no birth times";
  // The line was marked three days after the file was born.
  const std::time_t born = static_cast<std::time_t>(sx.stx_btime.tv_sec);
  const std::time_t marked = born + 3 * 24 * 3600;
  timespec times[2] = {{marked, 0}, {marked, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, flow.c_str(), times, 0), 0);

  Config config;
  realFileTimes_ = true;
  config.keywordLines = {"Outbound C:\\OUTB"};
  ASSERT_EQ(RunQln(config), 0);
  auto dateOf = [](std::time_t when) {
    char text[16];
    std::tm t{};
    ::localtime_r(&when, &t);
    std::strftime(text, sizeof text, "%d-%b-%y", &t);
    return std::string(text);
  };
  const std::string log = Read("c/out/hold.rep");
  const std::string line = " | 0118000a.flo normal flow file for 2:280/10.0: 1 of 1 file found, " +
                           std::string("25 bytes, queued ") + dateOf(born) +
                           ", 1 line sent or skipped\r\n";
  EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(log.find("queued " + dateOf(marked)), std::string::npos) << log;
}

// File boxes by FileBoxes (husky's names, every flavour suffix, a domain) and by FileBox (a binkd
// node line's box), merged with the outbound; a box's files are dated when they were put there
// (their status change, which the test cannot set: "now" against the frozen clock). By hand:
//   2:280/10.0  box .h: 1000 + 2000 bytes, 2 files; packet of 10 Dec (116 bytes)
//               -> 12 days, 3116, 3
//   2:280/11.0  .crash: 300; 2:280/12.0 fidonet....direct: 40; 2:280/13.0 .i: 5 (now, 1 file)
//   2:280/14.0  no suffix: 6, .n: 7 -> now, 13 bytes, 2 files
//   2:280/20.0  FileBox: 8000 -> now, 8000 bytes, 1 file
//   total 3116 + 300 + 40 + 5 + 13 + 8000 = 11474 bytes, 9 files.
TEST_F(ReportSystem, FileBoxesOfBothKindsMergedWithTheOutbound) {
  Write("c/sys/names.qln",
        "2:280/10.0 Hub Ten\r\n2:280/11.0 Eleven\r\n2:280/12.0 Twelve\r\n"
        "2:280/13.0 Thirteen\r\n2:280/14.0 Fourteen\r\n2:280/20.0 Twenty\r\n");
  const std::pair<const char*, int> files[] = {{"2.280.10.0.h/a.zip", 1000},
                                               {"2.280.10.0.h/b.zip", 2000},
                                               {"2.280.10.0.h/.hidden", 50},
                                               {"2.280.11.0.crash/c.zip", 300},
                                               {"fidonet.2.280.12.0.direct/d.zip", 40},
                                               {"2.280.13.0.i/e.zip", 5},
                                               {"2.280.14.0/f.zip", 6},
                                               {"2.280.14.0.n/g.zip", 7}};
  for (const auto& [name, size] : files) {
    const std::string path = "c/boxes/" + std::string(name);
    fs::create_directories(fs::path(root_ + "/" + path).parent_path());
    Write(path, std::string(size, 'b'));
  }
  fs::create_directories(root_ + "/c/boxes/2.280.10.0.h/sub");
  fs::create_symlink(root_ + "/c/boxes/2.280.10.0.h/a.zip",
                     root_ + "/c/boxes/2.280.10.0.h/link.zip");
  ASSERT_EQ(::mkfifo((root_ + "/c/boxes/2.280.10.0.h/pipe").c_str(), 0666), 0);
  fs::create_directories(root_ + "/c/boxes/notabox");
  Write("c/boxes/readme.txt", "");
  fs::create_directories(root_ + "/c/binkd/node20");
  Write("c/binkd/node20/h.zip", std::string(8000, 'h'));
  fs::create_directories(root_ + "/c/outb");
  Write("c/outb/0118000a.hut", Packet({"10 Dec 26  09:30:00"}));

  Config config;
  config.keywordLines = {"Outbound C:\\OUTB", "FileBoxes C:\\BOXES",
                         "FileBox 2:280/20 C:\\BINKD\\NODE20"};
  ASSERT_EQ(RunQln(config), 0);

  // When the box files were put there, as the run's clock counts the days since.
  struct stat st{};
  ASSERT_EQ(::stat((root_ + "/c/binkd/node20/h.zip").c_str(), &st), 0);
  std::tm put{};
  ::localtime_r(&st.st_ctim.tv_sec, &put);
  char putDate[16];
  std::strftime(putDate, sizeof putDate, "%d-%b-%y", &put);
  const std::string now = std::to_string(DaysSince(put.tm_year + 1900, put.tm_mon + 1, put.tm_mday,
                                                   LocalTime{2026, 12, 22, 12, 0, 0, 2}));
  const std::vector<std::string> rows = {
      Row("Hub Ten", "12", "3.116", "3"), Row("Eleven", now, "300", "1"),
      Row("Twelve", now, "40", "1"),      Row("Thirteen", now, "5", "1"),
      Row("Fourteen", now, "13", "2"),    Row("Twenty", now, "8.000", "1")};
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(Totals("11.474", "9"))})));

  const std::string hub = "C:\\BOXES\\2.280.10.0.h";
  const std::string today = std::string(", the oldest of ") + putDate;
  const std::vector<std::string> boxLog = Join({
      {" x Reading the file boxes C:\\BOXES", " * C:\\BOXES\\notabox left alone: no file box",
       " * C:\\BOXES\\readme.txt left alone: no file box",
       " x Reading the file box " + hub + " for 2:280/10.0",
       " * " + hub + "\\.hidden left alone: not a file to send"},
      Found(hub + "\\a.zip", "1000"),
      Found(hub + "\\b.zip", "2000"),
      {" * " + hub + "\\link.zip left alone: not a file to send",
       " * " + hub + "\\pipe left alone: not a file to send",
       " * " + hub + "\\sub left alone: not a file to send",
       " | 2.280.10.0.h hold file box for 2:280/10.0: 2 files, 3000 bytes" + today,
       " x Reading the file box C:\\BOXES\\2.280.11.0.crash for 2:280/11.0"},
      Found("C:\\BOXES\\2.280.11.0.crash\\c.zip", "300"),
      {" | 2.280.11.0.crash crash file box for 2:280/11.0: 1 file, 300 bytes" + today,
       " x Reading the file box C:\\BOXES\\fidonet.2.280.12.0.direct for 2:280/12.0"},
      Found("C:\\BOXES\\fidonet.2.280.12.0.direct\\d.zip", "40"),
      {" | fidonet.2.280.12.0.direct direct file box for 2:280/12.0: 1 file, 40 bytes" + today,
       " x Reading the file box C:\\BOXES\\2.280.13.0.i for 2:280/13.0"},
      Found("C:\\BOXES\\2.280.13.0.i\\e.zip", "5"),
      {" | 2.280.13.0.i immediate file box for 2:280/13.0: 1 file, 5 bytes" + today,
       " x Reading the file box C:\\BOXES\\2.280.14.0 for 2:280/14.0"},
      Found("C:\\BOXES\\2.280.14.0\\f.zip", "6"),
      {" | 2.280.14.0 normal file box for 2:280/14.0: 1 file, 6 bytes" + today,
       " x Reading the file box C:\\BOXES\\2.280.14.0.n for 2:280/14.0"},
      Found("C:\\BOXES\\2.280.14.0.n\\g.zip", "7"),
      {" | 2.280.14.0.n normal file box for 2:280/14.0: 1 file, 7 bytes" + today,
       " x Reading the file box C:\\BINKD\\NODE20 for 2:280/20.0"},
      Found("C:\\BINKD\\NODE20\\h.zip", "8000"),
      {" | C:\\BINKD\\NODE20 normal file box for 2:280/20.0: 1 file, 8000 bytes" + today},
  });
  const std::string log = Read("c/out/hold.rep");
  std::size_t at = log.find(boxLog.front());
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at, CrLf(boxLog).size()), CrLf(boxLog));
  // The outbound came first.
  EXPECT_LT(log.find(" | 0118000a.hut hold packet"), at);
}

// The same directory reached by two Outbound lines (the second outbound named as the first's
// zone directory) is read once.
TEST_F(ReportSystem, ADirectoryTwoOutboundLinesReachIsReadOnce) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  Write("c/files/a.zip", std::string(40, 'a'));
  fs::create_directories(root_ + "/c/outb.001");
  Write("c/outb.001/00640001.flo", "C:\\FILES\\A.ZIP\r\n");
  Date(root_ + "/c/outb.001/00640001.flo", 2026, 12, 22);  // queued today
  Config config;
  realFileTimes_ = true;
  config.keywordLines = {"Outbound C:\\OUTB", "Outbound C:\\OUTB.001 1"};
  // The first outbound is not there: said on standard error, the rest of the run as ever.
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_EQ(StdErr(), "qln: C:\\OUTB: Path not found (an outbound directory that is not there)\n");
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
