// The outbound end to end: packets and flow files of the own zone, of other zones' directories
// and of a point directory, names in either case, a node in session, rows merged with the
// netmail directory, a notification due for mail that only the outbound holds.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <map>

#include "tests/e2e/outbound_fixture.h"
#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

/// Size, times and mode of a file, to show that the scan changed nothing.
std::vector<std::int64_t> StateOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return {st.st_size,        st.st_mtim.tv_sec,  st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_mode};
}

TEST_F(ReportSystem, OutboundHoldsOfEveryZoneNodeAndPoint) {
  Write("c/sys/names.qln",
        "2:280/10.0 Hub Ten\r\n2:280/10.3 Point Three\r\n2:280/11.0 Eleven\r\n"
        "2:280/12.0 Busy Twelve\r\n2:280/13.0 Thirteen\r\n1:100/1.0 Zone One /WRITEMSG\r\n");
  const std::pair<const char*, int> files[] = {{"net.zip", 50}, {"a.zip", 100}, {"b.zip", 2000},
                                               {"p.zip", 30},   {"c.zip", 7},   {"d.zip", 9},
                                               {"e.zip", 11},   {"f.zip", 13},  {"g.zip", 17}};
  for (const auto& [name, size] : files)
    Write("c/files/" + std::string(name), std::string(size, 'z'));
  ASSERT_EQ(::mkfifo((root_ + "/c/files/fifo").c_str(), 0666), 0);

  // The netmail directory: a waiting attach for 2:280/10, and one the tosser has exported.
  Message waiting;
  waiting.toNode = 10;
  waiting.attributes = 0x0110;
  waiting.subject = "C:\\FILES\\NET.ZIP";
  waiting.date = "20 Dec 26  10:00:00";
  Write("c/net/1.msg", waiting.Bytes());
  Message exported = waiting;
  exported.attributes = 0x0118;
  Write("c/net/2.msg", exported.Bytes());

  for (const char* d : {"c/outb/0118000a.pnt", "c/outb.001", "c/OUTB.003", "c/outb.xyz"})
    fs::create_directories(root_ + "/" + d);
  Write("c/outb/0118000a.hut", Packet({"15 Dec 26  08:00:00", "10 Dec 26  09:30:00"}));
  Write("c/outb/0118000a.hlo", "^C:\\FILES\\A.ZIP\r\n#" + root_ +
                                   "/c/files/b.zip\n"
                                   "~C:\\FILES\\SENT.ZIP\r\n\r\n!C:\\FILES\\SKIP.ZIP\r\n"
                                   "-C:\\FILES\\GONE.ZIP\r\nC:\\FILES\\FIFO\n");
  Date(root_ + "/c/outb/0118000a.hlo", 2026, 12, 18);
  Write("c/outb/0118000a.pnt/00000003.HLO", "C:\\FILES\\P.ZIP\r\n");
  Date(root_ + "/c/outb/0118000a.pnt/00000003.HLO", 2026, 12, 19);
  Write("c/outb/0118000B.CUT", Packet({"21 Dec 26  07:00:00"}));
  Write("c/outb/0118000B.CLO", "C:\\FILES\\C.ZIP\r\n");
  Date(root_ + "/c/outb/0118000B.CLO", 2026, 12, 21);
  Write("c/outb/0118000c.bsy", "");
  Write("c/outb/0118000c.flo", "C:\\FILES\\D.ZIP");
  Date(root_ + "/c/outb/0118000c.flo", 2026, 12, 12);
  Write("c/outb/0118000d.out", "garbage");
  Date(root_ + "/c/outb/0118000d.out", 2026, 12, 1);
  Write("c/outb/0118000d.dlo", "C:\\FILES\\E.ZIP\r\n");
  Date(root_ + "/c/outb/0118000d.dlo", 2026, 12, 20);
  Write("c/outb/0118000e.req", "FILES\r\n");
  Write("c/outb/readme.txt", "");
  Write("c/outb.001/00640001.ilo", "C:\\FILES\\F.ZIP\r\n");
  Date(root_ + "/c/outb.001/00640001.ilo", 2026, 12, 7);
  Write("c/OUTB.003/00010002.FLO", "C:\\FILES\\G.ZIP\r\n");
  Date(root_ + "/c/OUTB.003/00010002.FLO", 2026, 12, 22);
  Write("c/outb.xyz/00010002.flo", "C:\\FILES\\G.ZIP\r\n");

  std::map<std::string, std::vector<std::int64_t>> before;
  for (const char* d : {"c/outb", "c/outb/0118000a.pnt", "c/outb.001", "c/OUTB.003", "c/files"})
    for (const auto& e : fs::directory_iterator(root_ + "/" + d))
      before[e.path().string()] = StateOf(e.path().string());

  Config config;
  config.notifyFirstNumber = "3";
  realFileTimes_ = true;
  config.keywordLines = {"; the outbound of binkd", "OUTBOUND C:\\OUTB\\"};
  ASSERT_EQ(RunQln(config), 0);

  // The packets are files of their rows: 0118000a.hut 172 bytes, 0118000B.CUT 116, the 7 bytes
  // of garbage in 0118000d.out.
  const std::vector<std::string> rows = {
      Row("Hub Ten", "12", "2.322", "4"), Row("Point Three", "3", "30", "1"),
      Row("Eleven", "1", "123", "2"),     Row("Busy Twelve", "10", "9", "1"),
      Row("Thirteen", "21", "18", "2"),   Row("Zone One ", "15", "13", "1"),
      Row("3:1/2.0", "0", "17", "1")};
  const std::string totals =
      " Total                                                             2.532    12";
  EXPECT_EQ(Read("c/out/hold.asc"), CrLf(Join({AscHead(), rows, AscTail(totals)})));
  EXPECT_NE(Transcript().find("Msg Created : C:\\NET\\3.MSG\n" + rows[5]), std::string::npos)
      << Transcript();
  std::string notification = Read("c/net/3.msg");
  EXPECT_NE(notification.find("\x01INTL 1:100/1 2:280/1\r"), std::string::npos);
  EXPECT_EQ(Read("c/vx/adopted.qln"), "3:1/2.0        3:1/2.0        \r\n");

  const std::string r = root_ + "/c/files/b.zip";
  // clang-format off
  const std::vector<std::string> outboundLog = Join({
      {" x Reading the outbound C:\\OUTB for zone 2",
       " + Accessed C:\\OUTB\\0118000a.hut, result : 0",
       " | 0118000a.hut hold packet for 2:280/10.0: 2 messages, the oldest of 10 Dec 26  09:30:00",
       " + Accessed C:\\OUTB\\0118000a.hlo, result : 0"},
      Found("C:\\FILES\\A.ZIP", "100"),
      Found(r, "2000"),
      {" \xfe Searching for C:\\FILES\\GONE.ZIP",
       " - 0118000a.hlo - Unable to access C:\\FILES\\GONE.ZIP (File not found)",
       " \xfe Searching for C:\\FILES\\FIFO",
       " - 0118000a.hlo - Unable to access C:\\FILES\\FIFO (Access denied)",
       " | 0118000a.hlo hold flow file for 2:280/10.0: 2 of 4 files found, 2100 bytes, queued "
       "18-Dec-26, 2 lines sent or skipped",
       " + Accessed C:\\OUTB\\0118000a.pnt\\00000003.HLO, result : 0"},
      Found("C:\\FILES\\P.ZIP", "30"),
      {" | 00000003.HLO hold flow file for 2:280/10.3: 1 of 1 file found, 30 bytes, queued "
       "19-Dec-26",
       " + Accessed C:\\OUTB\\0118000B.CUT, result : 0",
       " | 0118000B.CUT crash packet for 2:280/11.0: 1 message, the oldest of 21 Dec 26  07:00:00",
       " + Accessed C:\\OUTB\\0118000B.CLO, result : 0"},
      Found("C:\\FILES\\C.ZIP", "7"),
      {" | 0118000B.CLO crash flow file for 2:280/11.0: 1 of 1 file found, 7 bytes, queued "
       "21-Dec-26",
       " + Accessed C:\\OUTB\\0118000c.flo, result : 0"},
      Found("C:\\FILES\\D.ZIP", "9"),
      {" | 0118000c.flo normal flow file for 2:280/12.0: 1 of 1 file found, 9 bytes, queued "
       "12-Dec-26, a session is running (0118000c.bsy)",
       " + Accessed C:\\OUTB\\0118000d.out, result : 0",
       " ? 0118000d.out for 2:280/13.0 is no packet that can be read (truncated): counted as one "
       "message of 01-Dec-26",
       " + Accessed C:\\OUTB\\0118000d.dlo, result : 0"},
      Found("C:\\FILES\\E.ZIP", "11"),
      {" | 0118000d.dlo direct flow file for 2:280/13.0: 1 of 1 file found, 11 bytes, queued "
       "20-Dec-26",
       " x Reading the outbound C:\\outb.001 for zone 1",
       " + Accessed C:\\outb.001\\00640001.ilo, result : 0"},
      Found("C:\\FILES\\F.ZIP", "13"),
      {" | 00640001.ilo immediate flow file for 1:100/1.0: 1 of 1 file found, 13 bytes, queued "
       "07-Dec-26",
       " x Reading the outbound C:\\OUTB.003 for zone 3",
       " + Accessed C:\\OUTB.003\\00010002.FLO, result : 0"},
      Found("C:\\FILES\\G.ZIP", "17"),
      {" | 00010002.FLO normal flow file for 3:1/2.0: 1 of 1 file found, 17 bytes, queued "
       "22-Dec-26",
       // Judged once every flow file is read: a file of the run's day (its times are ahead of
       // the run's clock) is only left alone.
       " * C:\\OUTB\\readme.txt left alone: no mail file"},
  });
  // clang-format on
  std::string log = Read("c/out/hold.rep");
  std::size_t at = log.find(outboundLog.front());
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at, CrLf(outboundLog).size()), CrLf(outboundLog));
  // The netmail scan came first: its exported attach was looked up, not counted.
  EXPECT_LT(log.find(" | 2.MSG "), at);

  for (const auto& [path, state] : before) EXPECT_EQ(StateOf(path), state) << path;
}

// An outbound that is not there is said in the log and on standard error (most often the line
// has a typo, and what waits in the real one goes uncounted), status 3; the report is the
// netmail directory's.
TEST_F(ReportSystem, AMissingOutboundIsLogged) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  Config config;
  config.keywordLines = {"Outbound C:\\NOWHERE"};
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_EQ(StdErr(),
            "qln: C:\\NOWHERE: Path not found (an outbound directory that is not there)\n");
  EXPECT_NE(Read("c/out/hold.rep").find(" x C:\\NOWHERE not found\r\n"), std::string::npos)
      << Read("c/out/hold.rep");
  EXPECT_EQ(Read("c/out/hold.asc"),
            CrLf(Join({AscHead(), AscTail(" Total                                                  "
                                          "               0     0")})));
}

// An Outbound that names a file is a mistake, not an outbound still to be made: said in the log
// and on standard error, status 3. A link or a file in a zone directory's place is never followed,
// and the log says it was left alone.
TEST_F(ReportSystem, AnOutboundOrZoneDirectoryThatIsNoDirectoryIsSaid) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  Write("c/outb", "a file");
  Config config;
  config.keywordLines = {"Outbound C:\\OUTB"};
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_NE(Read("c/out/hold.rep").find(" x C:\\OUTB is not a directory\r\n"), std::string::npos)
      << Read("c/out/hold.rep");
  EXPECT_EQ(StdErr(), "qln: C:\\OUTB: not a directory\n");

  fs::remove(root_ + "/c/outb");
  fs::create_directories(root_ + "/c/outb");
  fs::create_directories(root_ + "/elsewhere");
  Write("elsewhere/0064000a.out", "not read");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/c/outb.001");
  ASSERT_EQ(RunQln(config), 0);
  const std::string log = Read("c/out/hold.rep");
  EXPECT_NE(log.find(" * C:\\outb.001 left alone: not a directory\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("0064000a"), std::string::npos) << log;
}

// The bytes behind a packet's closing word are counted from its size, never read: an empty packet
// followed by a hole of a terabyte is reported at once, and a second read of it would fail.
TEST_F(ReportSystem, APacketsTailIsCountedNotRead) {
  Write("c/sys/names.qln", "2:280/10.0 Hub Ten\r\n");
  std::string packet = PacketHeaderBytes({2, 280, 1, 0}, {2, 280, 10, 0});
  ClosePacket(packet);
  fs::create_directories(root_ + "/c/outb");
  Write("c/outb/0118000a.out", packet);
  const std::string path = root_ + "/c/outb/0118000a.out";
  std::int64_t size = std::int64_t{1} << 40;
  if (::truncate(path.c_str(), size) != 0) size = std::int64_t{64} << 30;  // a smaller file system
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  extraEnv_ = "LD_PRELOAD=" QLN_FAULT_SHIM;
  extraEnv_ += " QLN_FAULT_PATH=/c/outb/0118000a.out QLN_FAULT=eio QLN_FAULT_AT=2";
  Config config;
  config.keywordLines = {"Outbound C:\\OUTB"};
  ASSERT_EQ(RunQln(config), 0) << Transcript();
  const std::string tail = std::to_string(size - static_cast<std::int64_t>(packet.size()));
  EXPECT_NE(Read("c/out/hold.rep")
                .find(" | 0118000a.out normal packet for 2:280/10.0: no messages, " + tail +
                      " bytes after its end left unread\r\n"),
            std::string::npos)
      << Read("c/out/hold.rep");
}

}  // namespace
}  // namespace qln::e2e
