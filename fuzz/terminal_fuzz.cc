// Any byte stream through the terminal interpreter, music strings included, on a screen model
// and a recording speaker (nothing waits): the screen stays consistent and the speaker ends
// silent after every music string; fed once more as runs of text, the stream leaves the same
// screen and state.
#include <algorithm>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "terminal/interpreter.h"

namespace {

/// Whether two screens show the same cells with the same cursor, window and attribute.
bool SameScreen(const qln::Screen& a, const qln::Screen& b) {
  auto same = [](const qln::Cell& x, const qln::Cell& y) { return x.ch == y.ch && x.attr == y.attr; };
  return std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), same) &&
         a.cursorCol == b.cursorCol && a.cursorRow == b.cursorRow && a.attr == b.attr &&
         a.winLeft == b.winLeft && a.winTop == b.winTop && a.winRight == b.winRight &&
         a.winBottom == b.winBottom && a.columns == b.columns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  static Screen screen;
  static Speaker speaker;
  static Terminal terminal;
  InitScreen(screen, 25);
  screen.keepScrolledOff = false;
  speaker = Speaker{};
  speaker.mode = SpeakerMode::Record;
  terminal = Terminal{};
  TerminalIo io{screen, speaker};
  ResetTerminal(terminal, io);
  for (std::size_t i = 0; i < size; ++i) {
    InterpretCharacter(terminal, io, data[i]);
    RequireSaneScreen(screen);
  }
  long long totalMs = 0;
  for (const ToneEvent& e : speaker.events) {
    Require(e.ms >= 0 && e.ms <= 65535, "a stretch of sound lasts 0 to 65535 ms");
    Require(e.hz == 0 || e.hz >= 19, "tones are audible frequencies");
    totalMs += e.ms;
  }
  (void)totalMs;
  Require(speaker.currentHz == 0, "the speaker is silent after the stream");

  // The same stream as the console writes it: runs of text, here cut every 1 to 16 bytes as the
  // first byte says.
  static Screen runsScreen;
  static Speaker runsSpeaker;
  static Terminal runsTerminal;
  InitScreen(runsScreen, 25);
  runsScreen.keepScrolledOff = false;
  runsSpeaker = Speaker{};
  runsSpeaker.mode = SpeakerMode::Record;
  runsTerminal = Terminal{};
  TerminalIo runsIo{runsScreen, runsSpeaker};
  ResetTerminal(runsTerminal, runsIo);
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size > 0 ? data[0] % 16 + 1 : 1;
  for (std::size_t at = 0; at < size; at += cut) InterpretText(runsTerminal, runsIo, stream.substr(at, cut));
  Require(SameScreen(screen, runsScreen), "runs of text leave the screen one character at a time leaves");
  Require(runsTerminal.state == terminal.state && runsSpeaker.events == speaker.events,
          "runs of text leave the state and sounds one character at a time leaves");
  return 0;
}
