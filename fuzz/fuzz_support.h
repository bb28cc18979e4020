// What the fuzz targets share: a run of their own on a screen model that draws nothing, a
// scratch folder mapped as drive C where each input is written as a file, and a check that
// stops the fuzzer with a message when a property does not hold.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <bitset>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "dosfs/dosenv.h"
#include "dosfs/dospath.h"
#include "pc/screen.h"
#include "report/run_state.h"

namespace qln::fuzz {

/// Stops the fuzzer: a property of the code under test did not hold.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

/// Checks a property of the result.
inline void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

/// The scratch folder of this fuzzing process, mapped as drive C; the search list for the
/// program's own files is its root.
inline const std::string& ScratchDrive() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/qln-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch folder");
    setenv("QLN_DRIVE_C", pattern.c_str(), 1);
    setenv("QLN", "C:\\", 1);
    setenv("PATH", "", 1);
    unsetenv("POINTNET");
    return pattern;
  }();
  return dir;
}

/// Writes bytes as the file name (relative to the scratch folder).
inline void WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchDrive() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot write a scratch file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) Fail("cannot write a scratch file");
  std::fclose(f);
}

/// A fresh run as a test sets it up: a 25-row screen that keeps no scrolled-off rows, no
/// display, fed keys, a fixed clock, the search list in QLN.
inline std::unique_ptr<Run> NewRun() {
  ScratchDrive();
  auto run = std::make_unique<Run>();
  InitScreen(run->console.machine.screen, 25);
  run->console.machine.screen.keepScrolledOff = false;
  run->console.machine.display.mode = DisplayMode::None;
  run->console.machine.keys.source = KeySource::Fed;
  run->console.machine.speaker.mode = SpeakerMode::Record;
  run->console.machine.clock.fixed = true;
  run->console.machine.clock.fixedTime = LocalTime{2026, 12, 22, 12, 0, 0, 2};
  ResetTerminal(run->console.terminal, IoOf(run->console));
  // The environment read and the drives taken, as the program does when it starts.
  run->console.machine.environment = ReadEnvironment();
  DosTakeDrives(run->console.machine.fs, run->console.machine.environment);
  run->settings.searchVariable = "QLN";
  return run;
}

/// Closes on leaving what was opened while it lived: a fatal error ends a run with its file
/// still open, which the process end would close, but a fuzzer goes on to the next input.
class DescriptorGuard {
 public:
  DescriptorGuard() { open_ = OpenNow(); }
  ~DescriptorGuard() {
    std::bitset<kWatched> now = OpenNow();
    for (int fd = 0; fd < kWatched; ++fd)
      if (now[fd] && !open_[fd]) close(fd);
  }

 private:
  static constexpr int kWatched = 256;
  static std::bitset<kWatched> OpenNow() {
    std::bitset<kWatched> open;
    for (int fd = 0; fd < kWatched; ++fd) open[fd] = fcntl(fd, F_GETFD) != -1;
    return open;
  }
  std::bitset<kWatched> open_;
};

/// The input as a string view.
inline std::string_view View(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The screen's cursor and window lie inside the screen.
inline void RequireSaneScreen(const Screen& s) {
  Require(s.columns == 80 || s.columns == 40, "screen columns");
  Require(s.winLeft >= 1 && s.winLeft <= s.winRight && s.winRight <= s.columns, "window columns");
  Require(s.winTop >= 1 && s.winTop <= s.winBottom && s.winBottom <= s.rows, "window rows");
  Require(s.cursorCol >= s.winLeft && s.cursorCol <= s.winRight, "cursor column");
  Require(s.cursorRow >= s.winTop && s.cursorRow <= s.winBottom, "cursor row");
}

}  // namespace qln::fuzz
