// What others wrote, read by the built program: a netmail folder it may not read, links and
// case twins in it, and remote text that must reach the run log only as visible characters.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>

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

// An interactive run on a pseudo-terminal: the terminal type is given, standard output is the
// terminal or a file (outFile not empty), keys are sent only when asked for. What the terminal
// showed, the exit status (-1: still waiting after the timeout, then killed) and whether the
// terminal's settings were changed while the program ran.
struct PtyRun {
  std::string shown;
  int status = -1;
  bool settingsTaken = false;
};
PtyRun RunOnPty(const std::string& home, const std::string& term, const std::string& outFile,
                const std::string& answerWhenShown) {
  termios modes{};
  cfmakeraw(&modes);
  modes.c_iflag |= ICRNL;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  modes.c_cflag |= CS8 | CREAD;
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &modes, &size);
  if (pid == 0) {
    if (chdir(home.c_str()) != 0) _exit(127);
    if (!outFile.empty()) {
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
    }
    std::string path = "PATH=" + home + "/bin", drive = "QLN_DRIVE_C=" + home + "/c",
                type = "TERM=" + term;
    // curses keeps the one block it allocated for a terminal type it then refused, which a
    // sanitizer build would report at the end as a leak of the program.
    char* envp[] = {path.data(),
                    drive.data(),
                    const_cast<char*>("QLN=C:\\SYS"),
                    type.data(),
                    const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"),
                    nullptr};
    char* argv[] = {const_cast<char*>(QLN_BINARY), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  PtyRun r;
  bool answered = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    termios now{};
    if (tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO) == 0) r.settingsTaken = true;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) r.shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!answered && !answerWhenShown.empty() &&
        r.shown.find(answerWhenShown) != std::string::npos) {
      answered = true;
      (void)!write(master, "x", 1);
    }
  }
  if (r.status == -1 && waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  return r;
}

// With no usable terminal type the key wait is not blind: the screen is printed as plain lines
// before it, so the sysop sees what is asked.
TEST_F(HostileReads, AKeyWaitOnATerminalOfUnknownTypeShowsTheScreenFirst) {
  Config config;
  config.reportBaseName = "";
  Write("QLN.CFG", config.Text());
  PtyRun r = RunOnPty(root_, "nosuchterm", "", "[Press A Key]");
  EXPECT_EQ(r.status, 0) << r.shown;
  const std::size_t asked = r.shown.find("[Press A Key]");
  ASSERT_NE(asked, std::string::npos) << "the prompt was never shown:\n" << r.shown;
  EXPECT_LT(r.shown.find("Quorlen v" QLN_VERSION), asked) << r.shown;
  EXPECT_EQ(r.shown.find('\x1b'), std::string::npos) << "plain lines hold no sequence";
}

// Output to a file or a pipe: nobody at the terminal sees a prompt, so no key is read from it
// and the run goes to its end by itself, leaving the terminal's settings alone.
TEST_F(HostileReads, ARunWithOutputToAFileReadsNoKeysFromTheTerminal) {
  Config config;
  config.reportBaseName = "";
  Write("QLN.CFG", config.Text());
  PtyRun r = RunOnPty(root_, "xterm", root_ + "/out.txt", "");
  EXPECT_EQ(r.status, 0) << "the run waited for a key from the terminal";
  EXPECT_FALSE(r.settingsTaken);
  EXPECT_NE(Read("out.txt").find("Quorlen v" QLN_VERSION), std::string::npos) << Read("out.txt");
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
