// What others wrote, read by the built program: a netmail folder it may not read, links and
// case twins in it, and remote text that must reach the run log only as visible characters.
#include <sys/stat.h>

#include "tests/e2e/fault_system.h"

namespace qln::e2e {
namespace {

constexpr std::uint16_t kFileLocal = 0x0110;  // File attach, Local

class HostileReads : public FaultSystem {};

// Messages wait in a folder the program may not read: that is an error on the screen, in the log
// and on standard error, the report still goes to its end, and the status says it finished with
// errors.
TEST_F(HostileReads, AnUnreadableNetmailFolderIsAnErrorNotAnEmptyOne) {
  Message m;
  m.subject = "C:\\FILES\\A.ZIP";
  m.attributes = kFileLocal;
  Write("c/files/a.zip", "attached");
  Write("c/net/1.msg", m.Bytes());
  OpenToEveryone();
  chmod(Path("c/net").c_str(), 0333);  // searchable and writable, not readable
  Launch launch;
  launch.unprivileged = true;
  Outcome o = Start(Config{}, launch);
  chmod(Path("c/net").c_str(), 0777);
  if (o.noPrivilegeDrop) GTEST_SKIP() << "cannot run as an unprivileged user here";
  if (geteuid() != 0 && access(Path("c/net").c_str(), R_OK) == 0)
    GTEST_SKIP() << "this user reads every folder";

  const std::string said = "Error 5 reading C:\\NET\\ (Access denied)";
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "qln: C:\\NET\\: Access denied\n");
  EXPECT_NE(o.out.find(said), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("No *.MSG files found"), std::string::npos) << o.out;
  EXPECT_NE(Log().find(" x " + said + "\r\n"), std::string::npos) << Log();
  // The report was written to its end all the same.
  const std::string asc = Read("c/out/hold.asc");
  EXPECT_NE(asc.find("Bye_now\x01"), std::string::npos) << asc;
}

// Names, subjects and text that other systems wrote reach the run log only as visible characters:
// each control character in its caret form, the lines still ended by CR LF.
TEST_F(HostileReads, ControlCharactersOfRemoteTextAreWrittenVisiblyInTheLog) {
  Message m;
  m.subject = "C:\\FILES\\A\x1b]0;owned\x07.ZIP";
  m.attributes = kFileLocal;
  m.text = "Hi\r\x1b[2J\x7f";  // the current line slot, which the log shows
  Write("c/net/\x1b[1m.msg", m.Bytes());
  ASSERT_EQ(Start(Config{}).status, 0);
  const std::string log = Log();
  for (const char* line : {" + Accessed C:\\NET\\^[[1M.MSG, result : 0\r\n",
                           " | ^[[1M.MSG ^[[2J^? Flags : File Local  \r\n",
                           " \xfe Searching for C:\\FILES\\A^[]0;owned^G.ZIP\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;
  for (std::size_t i = 0; i < log.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(log[i]);
    bool lineEnd = (c == '\r' && i + 1 < log.size() && log[i + 1] == '\n') ||
                   (c == '\n' && i > 0 && log[i - 1] == '\r');
    if ((c < 32 || c == 127) && !lineEnd) ADD_FAILURE() << "raw byte " << int(c) << " at " << i;
  }
}

// A folder that is missing holds no messages: the screen shows an empty report, and the scheduler
// hears that the configured folder is not there.
TEST_F(HostileReads, AMissingNetmailFolderIsAnEmptyReportFinishedWithErrors) {
  Config config;
  config.netmailDir = "C:\\NONE";
  Outcome o = Start(config);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "qln: C:\\NONE\\: Path not found\n");
  EXPECT_NE(o.out.find("No *.MSG files found in the directory specified...C:\\NONE\\"),
            std::string::npos)
      << o.out;
}

}  // namespace
}  // namespace qln::e2e
