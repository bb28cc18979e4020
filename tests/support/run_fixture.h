// A run of its own for each test: a 25-row screen read back directly, fed keys, a fixed clock,
// a file layer in its test mode with drive C: standing for a scratch directory, and environment
// variables put back as they were afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dosfs/dosenv.h"
#include "dosfs/dosfile.h"
#include "dosfs/doslock.h"
#include "dosfs/dospath.h"
#include "dosfs/dostest.h"
#include "pc/screen.h"
#include "report/run_state.h"
#include "tests/support/dos_files.h"
#include "tests/support/temp_dir.h"

namespace qln::test_support {

namespace fs = std::filesystem;

/// The names of the program's temporary files (".qln-...") in a folder.
inline std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".qln-", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path;
    ASSERT_FALSE(dir_.empty()) << "no scratch directory";
    cwd_ = fs::current_path();
    run_ = std::make_unique<qln::Run>();
    qln::Run& r = *run_;
    InitScreen(r.console.machine.screen, 25);
    r.console.machine.display.mode = DisplayMode::None;
    r.console.machine.keys.source = KeySource::Fed;
    r.console.machine.clock.fixed = true;
    r.console.machine.clock.fixedTime = LocalTime{1993, 7, 5, 14, 3, 9, 1};
    r.console.machine.fs.test = &dosTest_;
    SetDrive('C', dir_.string());
    SetEnv("QLN", "");
    SetEnv("PATH", "");
  }

  void TearDown() override {
    DosReleaseLock(run_->console.machine.fs);
    fs::current_path(cwd_);
    for (const auto& [name, value] : savedEnv_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  /// Sets an environment variable for this test only (an empty value stands for set but empty),
  /// and has the run read its environment again, as the program does when it starts.
  void SetEnv(const std::string& name, const std::string& value) {
    if (!savedEnv_.count(name)) {
      const char* old = std::getenv(name.c_str());
      savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
    run_->console.machine.environment = ReadEnvironment();
  }

  /// Lets a drive letter stand for a host directory in the run's file layer.
  void SetDrive(char letter, const std::string& hostDir) {
    DosSetDrive(run_->console.machine.fs, letter, hostDir);
  }

  /// Makes the occurrence-th call of its kind (0: every one) on a host path containing pathText
  /// give the DOS error instead of asking the host.
  void InjectFault(DosCall call, const std::string& pathText, int occurrence, int error) {
    dosTest_.faults.push_back(DosFault{call, pathText, occurrence, error});
  }

  /// Writes a file below the scratch directory; its host path.
  std::string Put(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  /// Opens the run log as C:\RUN.REP, to see what reaches it.
  void OpenTestLog() {
    qln::Console& c = run_->console;
    c.log.enabled = true;
    c.log.open = DosCreate(c.machine.fs, "C:\\RUN.REP", c.log.file) == 0;
    ASSERT_TRUE(c.log.open);
  }

  /// Closes the run log of OpenTestLog and returns what it holds.
  std::string Log() {
    if (run_->console.log.open) DosClose(run_->console.log.file);
    run_->console.log.open = false;
    return Read("run.rep");
  }

  /// Screen row text without its trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= run_->console.machine.screen.columns; ++col)
      text += static_cast<char>(CellAt(run_->console.machine.screen, col, row).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  /// Every row of the screen, each without trailing blanks, joined by "\n".
  std::string ScreenText() const {
    std::string all;
    for (int row = 1; row <= run_->console.machine.screen.rows; ++row) all += Row(row) + "\n";
    return all.substr(0, all.find_last_not_of('\n') + 1);
  }

  qln::Run& run() { return *run_; }
  /// The run's console: machine, pager, report files and log.
  qln::Console& con() { return run_->console; }

  TempDir tmp_{"run"};  ///< the scratch directory, removed after the test
  fs::path dir_;        ///< its path
  fs::path cwd_;
  DosTestMode dosTest_;  ///< the run's file layer's faults and counters
  std::unique_ptr<qln::Run> run_;
  std::map<std::string, std::optional<std::string>> savedEnv_;
};

}  // namespace qln::test_support
