// The program on a real terminal: run inside a detached tmux session, read back with
// capture-pane, answered with send-keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace qln {
namespace {

namespace stdfs = std::filesystem;

/// Output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

void WriteFile(const stdfs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// The rendition in effect at a point of a capture-pane -e text.
struct Look {
  int fg = -1;  ///< -1 the terminal's default, 0-7, 8-15 the bright colours
  int bg = -1;
  bool bold = false;
  bool Bright(int colour) const { return fg == colour + 8 || (bold && fg == colour); }
  bool Plain() const { return fg == -1 && bg == -1 && !bold; }
};

/// The rendition at the first place where `text` appears in the capture; found false if it is
/// not there.
Look LookAt(const std::string& capture, const std::string& text, bool& found) {
  Look look;
  std::size_t at = capture.find(text);
  found = at != std::string::npos;
  for (std::size_t i = 0; found && i < at; ++i) {
    if (capture[i] != '\x1b' || i + 1 >= at || capture[i + 1] != '[') continue;
    std::size_t end = capture.find('m', i);
    std::string params = capture.substr(i + 2, end - i - 2);
    std::size_t pos = 0;
    while (pos <= params.size()) {
      std::size_t next = params.find(';', pos);
      if (next == std::string::npos) next = params.size();
      int p = params.substr(pos, next - pos).empty() ? 0 : std::stoi(params.substr(pos, next - pos));
      if (p == 0) look = Look{};
      else if (p == 1) look.bold = true;
      else if (p == 22) look.bold = false;
      else if (p >= 30 && p <= 37) look.fg = p - 30;
      else if (p == 39) look.fg = -1;
      else if (p >= 40 && p <= 47) look.bg = p - 40;
      else if (p == 49) look.bg = -1;
      else if (p >= 90 && p <= 97) look.fg = p - 90 + 8;
      pos = next + 1;
    }
    i = end;
  }
  return look;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed: the real-terminal test needs it";
    }
    dir_ = tmp_.path;
    ASSERT_FALSE(dir_.empty());
    server_ = "qln-e2e-" + std::to_string(getpid());
    stdfs::create_directory(dir_ / "net");
    stdfs::create_directory(dir_ / "vx");  // the list of unlisted destinations goes there

    // An interactive run (no report base name) over an empty netmail directory: title, the
    // column headings, rule lines, the totals, the banner and the final key prompt.
    WriteFile(dir_ / "QLN.CFG",
              "C:\\NET\r\n\r\nOn_a_terminal\r\nN\r\nclosing\r\n2:280/5.0\r\n.\r\nALL\r\nN\r\n"
              "N\r\n0\r\n0\r\n0\r\nQuorlen\r\nSysop\r\nFiles\r\nC:\\NOTIFY.TPL\r\n0\r\n\r\n");
    WriteFile(dir_ / "NAMES.QLN", "2:280/10.0 Hub Ten\r\n");
    WriteFile(dir_ / "COLORS.QLN", "15 title\r\n10 headings\r\n2 rules\r\n15 totals\r\n");
    // The program between two looks at the terminal's settings; its process number is kept so
    // that a signal can be sent to it; the shell stays so that the pane can be read afterwards.
    WriteFile(
        dir_ / "run.sh",
        "cd \"$(dirname \"$0\")\"\n"
        "export LANG=C.UTF-8 QLN_DRIVE_C=\"$PWD\" QLN='C:\\'\n"
        "before=$(stty -g)\n"
        "echo \"$before\" > before.txt\n"
        "exec 3<&0\n"
        "'" QLN_BINARY
        "' QLN.CFG <&3 3<&- &\n"
        "echo $! > qln.pid\n"
        "wait $!\n"
        "status=$?\n"
        "[ \"$before\" = \"$(stty -g)\" ] && echo '[settings kept]' || echo '[settings changed]'\n"
        "echo \"[status $status]\"\n"
        "printf '[ended]'\n"
        "exec sleep 600\n");
  }

  void TearDown() override {
    if (!server_.empty()) Tmux("kill-server 2>/dev/null");
  }

  std::string Tmux(const std::string& args) {
    return Output("LANG=C.UTF-8 tmux -u -f /dev/null -L " + server_ + " " + args);
  }
  std::string Capture(bool escapes) {
    return Tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t qln");
  }
  std::string PaneValue(const std::string& format) {
    std::string v = Tmux("display-message -p -t qln '" + format + "'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  /// Waits (at most a minute, for a machine under load) until the pane shows the text.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 1200; ++i) {
      if (Capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// The process number of the program, once the script has written it (at most a minute).
  pid_t ProgramPid() {
    for (int i = 0; i < 1200; ++i) {
      pid_t pid = 0;
      std::ifstream(dir_ / "qln.pid") >> pid;
      if (pid > 0) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  /// Waits (at most a minute) until the pane's format value is the one given.
  bool WaitForValue(const std::string& format, const std::string& value) {
    for (int i = 0; i < 1200; ++i) {
      if (PaneValue(format) == value) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// The settings of the pane's terminal as `stty -g` gives them.
  std::string PaneSettings() {
    std::string out = Output("stty -g < " + PaneValue("#{pane_tty}"));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  /// The settings the script found before the program started.
  std::string SettingsBefore() {
    std::string before;
    std::ifstream(dir_ / "before.txt") >> before;
    return before;
  }
  /// Starts the script in a session of a tmux server of its own: a server whose last session
  /// was just killed may still be shutting down, and would refuse the next session.
  void Start() {
    std::error_code ignored;
    stdfs::remove(dir_ / "qln.pid", ignored);  // a run before this one left its own
    if (starts_ > 0) Tmux("kill-server 2>/dev/null");
    server_ = "qln-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++starts_);
    Tmux("new-session -d -s qln -x 80 -y 25 'sh " + (dir_ / "run.sh").string() + "'");
  }

  test_support::TempDir tmp_{"tmux"};  ///< the system's folder, removed after the test
  stdfs::path dir_;
  std::string server_;
  int starts_ = 0;  ///< sessions started, each on a server of its own
};

TEST_F(TerminalTest, ScreenDrawnThenLeftInViewWithTheTerminalRestored) {
  struct Ending {
    const char* name;
    int signal;  ///< sent to the program at the prompt; 0: Ctrl-C typed instead
    const char* status;
  };
  for (Ending ending : {Ending{"Ctrl-C at the prompt", 0, "[status 0]"},
                        Ending{"SIGTERM at the prompt", SIGTERM, "[status 143]"},
                        Ending{"SIGQUIT at the prompt", SIGQUIT, "[status 131]"}}) {
    SCOPED_TRACE(ending.name);
    Start();
    ASSERT_TRUE(WaitFor("[Press A Key]")) << Capture(false);

    // While it waits: glyphs, colours, no cursor, on the terminal's second screen.
    std::string during = Capture(true);
    std::string rule;
    for (int i = 0; i < 30; ++i) rule += "─";
    bool found;
    EXPECT_TRUE(LookAt(during, "On a terminal", found).Bright(7)) << during;
    EXPECT_TRUE(found);
    EXPECT_EQ(LookAt(during, rule, found).fg, 2) << during;  // green rules, from the repeat code
    EXPECT_TRUE(found);
    EXPECT_TRUE(LookAt(during, "Quorlen v" QLN_VERSION, found).Bright(3));  // bright yellow banner
    EXPECT_TRUE(LookAt(during, "[Press A Key]", found).Bright(5));   // bright magenta prompt
    EXPECT_EQ(PaneValue("#{cursor_flag}"), "0");
    EXPECT_EQ(PaneValue("#{alternate_on}"), "1");

    const bool bySignal = ending.signal != 0;
    if (bySignal) {
      pid_t pid = ProgramPid();
      ASSERT_GT(pid, 0);
      kill(pid, ending.signal);
    } else {
      Tmux("send-keys -t qln C-c");  // at a prompt an ordinary key, not an interrupt
    }
    ASSERT_TRUE(WaitFor("[ended]")) << Capture(false);

    // Afterwards: the last screen still in view, the terminal as it was before.
    std::string after = Capture(true);
    std::string text = Capture(false);
    EXPECT_NE(text.find("On a terminal"), std::string::npos) << text;
    EXPECT_NE(text.find(rule), std::string::npos) << text;
    EXPECT_NE(text.find("Total"), std::string::npos) << text;
    EXPECT_NE(text.find("[settings kept]"), std::string::npos) << text;
    EXPECT_NE(text.find(ending.status), std::string::npos) << text;
    EXPECT_TRUE(LookAt(after, "[settings kept]", found).Plain()) << after;
    EXPECT_EQ(PaneValue("#{cursor_flag}"), "1");
    EXPECT_EQ(PaneValue("#{alternate_on}"), "0");
    if (!bySignal) {
      EXPECT_NE(text.find("Quorlen v" QLN_VERSION), std::string::npos) << text;
      // Erased by the program after the key was read: the run ended in order, not interrupted.
      EXPECT_EQ(text.find("[Press A Key]"), std::string::npos) << text;
    }
    Tmux("kill-session -t qln");
  }
}

// Stopped at the prompt (SIGTSTP from a script or a user), the program gives the terminal back as
// it found it; continued in the foreground (fg), it takes the terminal again and draws its screen
// anew; resizes on the way garble nothing. The script has job control, as a login shell has.
TEST_F(TerminalTest, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  WriteFile(
      dir_ / "run.sh",
      "cd \"$(dirname \"$0\")\"\n"
      "export LANG=C.UTF-8 QLN_DRIVE_C=\"$PWD\" QLN='C:\\'\n"
      "before=$(stty -g)\n"
      "echo \"$before\" > before.txt\n"
      "set -m\n"
      "'" QLN_BINARY
      "' QLN.CFG &\n"
      "echo $! > qln.pid\n"
      "fg %1 >/dev/null\n"
      "echo \"[stopped $?]\"\n"
      "while [ ! -e go ]; do sleep 0.1; done\n"
      "fg %1 >/dev/null\n"
      "status=$?\n"
      "[ \"$before\" = \"$(stty -g)\" ] && echo '[settings kept]' || echo '[settings changed]'\n"
      "echo \"[status $status]\"\n"
      "printf '[ended]'\n"
      "exec sleep 600\n");
  Start();
  ASSERT_TRUE(WaitFor("[Press A Key]")) << Capture(false);
  pid_t pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(PaneValue("#{alternate_on}"), "1");

  kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitFor("[stopped")) << Capture(false);
  EXPECT_EQ(PaneValue("#{alternate_on}"), "0") << "the second screen was left on";
  EXPECT_EQ(PaneValue("#{cursor_flag}"), "1") << "the cursor was left hidden";
  EXPECT_EQ(PaneSettings(), SettingsBefore()) << "the terminal was left in the program's mode";

  Tmux("resize-window -t qln -x 70 -y 22");  // while it is stopped
  WriteFile(dir_ / "go", "");                // fg: the program continues in the foreground
  EXPECT_TRUE(WaitForValue("#{alternate_on}", "1")) << "the terminal was not taken again";
  ASSERT_TRUE(WaitFor("[Press A Key]")) << Capture(false);
  EXPECT_NE(Capture(false).find("On a terminal"), std::string::npos) << Capture(false);
  EXPECT_EQ(PaneValue("#{cursor_flag}"), "0");

  Tmux("resize-window -t qln -x 80 -y 25");  // while it waits
  ASSERT_TRUE(WaitForValue("#{window_width}", "80"));
  Tmux("send-keys -t qln x");
  ASSERT_TRUE(WaitFor("[ended]")) << Capture(false);
  std::string text = Capture(false);
  EXPECT_NE(text.find("[settings kept]"), std::string::npos) << text;
  EXPECT_NE(text.find("[status 0]"), std::string::npos) << text;
  EXPECT_NE(text.find("Quorlen v" QLN_VERSION), std::string::npos) << text;
  EXPECT_EQ(PaneValue("#{cursor_flag}"), "1");
  EXPECT_EQ(PaneValue("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace qln
