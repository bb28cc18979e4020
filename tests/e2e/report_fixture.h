// A small mail system in a temporary folder for running the built program end to end: drive C
// mapped into the folder, a 19-line configuration, name list, colours, netmail, attached files,
// the clock frozen at 22 December 2026, 12:00.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/config_file.h"
#include "tests/support/stored_message.h"
#include "tests/support/temp_dir.h"

namespace qln::e2e {

namespace fs = std::filesystem;

/// "QLN_THREADS=N" when the test runs with the read-ahead forced to N threads (a variant of the
/// suite sets it), else empty: the programs the tests start get it, and nothing else of the
/// test's own environment.
inline std::string ThreadsSetting() {
  const char* forced = std::getenv("QLN_THREADS");
  return forced != nullptr && *forced != '\0' ? std::string("QLN_THREADS=") + forced : "";
}

/// The run lock's file that every run leaves in the netmail folder.
inline const std::string kLockFile = "qln.lck";

/// The configuration file, with the values most tests use.
using Config = test_support::ConfigFile;

/// One stored message, laid out byte by byte: 190 header bytes, then the text.
using Message = test_support::StoredMessage;

/// Lines joined, each ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

/// The text repeated n times.
inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/// An ERROR.DAT of 214 records; a few carry their usual texts, with trailing blanks.
inline std::string ErrorDat() {
  const std::map<int, std::string> texts = {
      {2, "File not found   "}, {3, "Path not found"}, {5, "Access denied"}};
  std::string out;
  for (int n = 1; n <= 214; ++n) {
    auto it = texts.find(n);
    std::string t = it != texts.end() ? it->second : "Error " + std::to_string(n);
    std::string record(36, ' ');
    record[0] = static_cast<char>(t.size());
    record.replace(1, t.size(), t);
    out += record;
  }
  return out;
}

class ReportSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    tmp_.keepOnFailure = true;  // left for a look when a test fails
    for (const char* d : {"c/net", "c/out", "c/vx", "c/sys", "c/files", "bin"})
      fs::create_directories(root_ + "/" + d);
    Write("bin/ERROR.DAT", ErrorDat());
  }

  /// Writes a file below the system's folder ("c/..." is drive C).
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& rel) const { return fs::exists(root_ + "/" + rel); }

  /// The frozen clock's moment (local time) in seconds since 1970.
  std::time_t FrozenMoment() const {
    std::tm t{};
    EXPECT_NE(strptime(fakeTime_.c_str(), "%Y-%m-%d %H:%M:%S", &t), nullptr) << fakeTime_;
    t.tm_isdst = -1;
    return std::mktime(&t);
  }

  /// Dates every entry below the system's folder (links themselves, never followed) at the frozen
  /// clock's moment: for a run that sees files' own times (realFileTimes_) and should see what was
  /// written as written just now.
  void DateEverythingNow() {
    const std::time_t now = FrozenMoment();
    const timespec times[2] = {{now, 0}, {now, 0}};
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/c"))
      ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << e.path();
  }

  /// The netmail files in the order the directory lists them (the order the scan reads them).
  std::vector<std::string> ListingOrder(const std::string& rel = "c/net") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ + "/" + rel))
      if (e.path().filename() != kLockFile) names.push_back(e.path().filename().string());
    return names;
  }

  /// Runs the program in the system's folder with the clock frozen; its output lands in
  /// stdout.txt. Returns the exit status.
  int RunQln(const Config& config, const std::string& keys = "",
             const std::string& pointNet = "") {
    Write("QLN.CFG", config.Text());
    Write("keys.txt", keys);
    // The clock library is preloaded, so a sanitizer build must not insist on coming first.
    std::string env = "PATH='" + root_ + "/bin' QLN='" + qln_ + "' QLN_DRIVE_C='" + root_ +
                      "/c' ASAN_OPTIONS=verify_asan_link_order=0";
    if (!pointNet.empty()) env += " POINTNET='" + pointNet + "'";
    if (realFileTimes_) env += " NO_FAKE_STAT=1";
    if (!ThreadsSetting().empty()) env += " " + ThreadsSetting();
    if (!extraEnv_.empty()) env += " " + extraEnv_;
    std::string cmd = "cd '" + root_ + "' && env -i " + env + " /usr/bin/faketime -f '" +
                      fakeTime_ + "' '" QLN_BINARY "' " + args_ + " < keys.txt > " + stdoutTo_ +
                      " 2> stderr.txt";
    int status = std::system(cmd.c_str());
    // A run that did everything has nothing to say on standard error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      EXPECT_EQ(Read("stderr.txt"), "");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Transcript() const { return Read("stdout.txt"); }
  /// What the last run wrote on standard error.
  std::string StdErr() const { return Read("stderr.txt"); }

  test_support::TempDir tmp_{"report-e2e"};  ///< the system's folder
  std::string root_ = tmp_.path.string();
  std::string qln_ = "C:\\SYS";  ///< the directory list where NAMES.QLN and COLORS.QLN are
  bool realFileTimes_ = false;   ///< the run sees files' own times, not the frozen clock's
  std::string extraEnv_;         ///< more NAME=value words for the run's environment
  std::string args_;             ///< the program's arguments, such as "--json"
  std::string fakeTime_ = "2026-12-22 12:00:00";  ///< the frozen clock's moment
  std::string stdoutTo_ = "stdout.txt";           ///< where standard output goes, such as /dev/full
};

// The fixed pieces of every report, checked against the column layout: " Node" at 1 to 5,
// "Oldest Msg (Days)" at 40 to 56, "Bytes" at 68 to 72, "Files" at 74 to 78.
inline const std::string kHeading =
    " Node                                  Oldest Msg (Days)           Bytes Files";
inline const std::string kAscRule = std::string(79, '-');
inline const std::string kAnsRule = std::string(79, '\xc4');
inline const std::string kScreenRule = Repeat("\xe2\x94\x80", 79);  // U+2500 in the transcript

/// The head of a .ASC report with the default title and the report date.
inline std::vector<std::string> AscHead() {
  return {" Things waiting to be picked up...", "", "Report created : 22-Dec-26 12:00", "",
          kHeading, kAscRule};
}
/// The tail of a .ASC report from the closing rule on, for its totals line.
inline std::vector<std::string> AscTail(const std::string& totals) {
  return {kAscRule, totals, "", "Quorlen v" QLN_VERSION, "", "Bye_now\x01"};
}
/// The same for the .ANS report in the default colours.
inline std::vector<std::string> AnsHead() {
  return {"\x0c\x1b[1;37m Things waiting to be picked up...", "",
          "\x1b[1;33mReport created : 22-Dec-26 12:00", "", "\x1b[1;32m" + kHeading,
          "\x1b[0;32m" + kAnsRule};
}
inline std::vector<std::string> AnsTail(const std::string& totals) {
  return {"\x1b[0;32m" + kAnsRule,
          "\x1b[1;37m" + totals,
          "",
          "\x1b[1;33mQuorlen v" QLN_VERSION,
          "",
          "\x1b[1;35mBye_now\x01\x1b[0m"};
}

/// The first lines of the run log when both report files were created.
inline std::vector<std::string> LogHead() {
  return {" x C:\\OUT\\HOLD.ASC successfully created", " x C:\\OUT\\HOLD.ANS successfully created",
          " * Version : v" QLN_VERSION};
}

/// Lines joined with LF, as the transcript writes them.
inline std::string Lf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

/// Concatenation of vectors of lines.
inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// The log lines of one message read, with the lines of its attached files.
inline std::vector<std::string> MessageLog(const std::string& name, const std::string& flags,
                                           const std::vector<std::string>& attaches = {}) {
  return Join({{" + Accessed C:\\NET\\" + name + ", result : 0",
                " | " + name + "  Flags : " + flags + "  "},
               attaches});
}

/// The message blocks in the order the scan met them.
inline std::vector<std::string> InListingOrder(
    const std::vector<std::string>& listing,
    const std::map<std::string, std::vector<std::string>>& blocks) {
  std::vector<std::string> out;
  for (const std::string& f : listing) {
    auto it = blocks.find(f);
    EXPECT_NE(it, blocks.end()) << f;
    if (it != blocks.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

/// The log lines of an attached file that was found.
inline std::vector<std::string> Found(const std::string& file, const std::string& size) {
  return {" \xfe Searching for " + file, " * " + file + " found, size = " + size};
}

}  // namespace qln::e2e
