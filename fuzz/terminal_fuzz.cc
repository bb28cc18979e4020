// Any byte stream through the terminal interpreter, music strings included, on a screen model
// and a recording speaker (nothing waits): the screen stays consistent and the speaker ends
// silent after every music string.
#include "fuzz/fuzz_support.h"
#include "terminal/interpreter.h"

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
  return 0;
}
