// The terminal interpreter on the program's own console output: the status line of the scan
// ("Reading" and a path, padded, at the top row), colour sequences, the rule line drawn with the
// repeat code, report rows and line ends.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "terminal/interpreter.h"

namespace {

/// One screenful of output as the report run writes it, about 4 KB.
std::string OutputMix() {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    std::string path = "C:\\NET\\" + std::to_string(100 + i * 37) + ".MSG";
    s += "\e[1;1H\e[0;36mReading " + path + std::string(40 - path.size(), ' ');
  }
  s += "\e[0m\r\n\e[1;33m Hold report for Benchmark_hub\e[0m\r\n";
  s += "\e[1;34m\x19\xc4O\e[0m\r\n";
  s += "\e[1;37m Name" + std::string(31, ' ') + "Days        Bytes  Files\e[0m\r\n";
  for (int i = 0; i < 18; ++i) {
    s += "\e[0;32m Destination number " + std::to_string(i) + std::string(i < 10 ? 16 : 15, ' ');
    s += "\e[1;33m" + std::to_string(i % 60) + "\e[0m     \e[1;37m" + std::to_string(1000 + i * 4711) +
         "\e[0m     " + std::to_string(1 + i % 3) + "\r\n";
  }
  s += "\e[1;34m\x19\xc4O\e[0m\r\n\e[1;31m Total\e[0m\r\n";
  return s;
}

void BM_InterpretOutputMix(benchmark::State& state) {
  auto screen = std::make_unique<qln::Screen>();
  qln::InitScreen(*screen, 25, 80);
  screen->keepScrolledOff = false;  // as on a real terminal; the transcript would only grow
  qln::Speaker speaker;
  qln::Terminal term;
  qln::TerminalIo io{*screen, speaker};
  qln::ResetTerminal(term, io);
  const std::string mix = OutputMix();
  for (auto _ : state) {
    for (char c : mix) qln::InterpretCharacter(term, io, static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(screen->cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.size()));
}
BENCHMARK(BM_InterpretOutputMix);

/// Plain text only: the floor the sequences add to.
void BM_InterpretPlainRows(benchmark::State& state) {
  auto screen = std::make_unique<qln::Screen>();
  qln::InitScreen(*screen, 25, 80);
  screen->keepScrolledOff = false;
  qln::Speaker speaker;
  qln::Terminal term;
  qln::TerminalIo io{*screen, speaker};
  qln::ResetTerminal(term, io);
  std::string rows;
  for (int i = 0; i < 50; ++i) rows += " Destination number 17              12     1,234,567     2\r\n";
  for (auto _ : state) {
    for (char c : rows) qln::InterpretCharacter(term, io, static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(screen->cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_InterpretPlainRows);

}  // namespace
