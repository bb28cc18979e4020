// The terminal interpreter on the program's own console output: the status line of the scan
// ("Reading" and a path, padded, at the top row), colour sequences, the rule line drawn with the
// repeat code, report rows and line ends; fed as the console feeds it, one write at a time as a
// run of text, and for comparison one character at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "terminal/interpreter.h"

namespace {

/// One screenful of output as the report run writes it, about 4 KB.
std::string OutputMixText() {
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

/// The output mix cut into the console's writes: each status line, each line up to its line end.
std::vector<std::string> OutputMixWrites() {
  const std::string mix = OutputMixText();
  std::vector<std::string> writes;
  std::size_t at = 0;
  while (at < mix.size()) {
    std::size_t next = mix.find("\e[1;1H", at + 1);
    std::size_t end = mix.find("\r\n", at);
    if (end != std::string::npos) end += 2;
    std::size_t cut = std::min({next, end, mix.size()});
    writes.push_back(mix.substr(at, cut - at));
    at = cut;
  }
  return writes;
}

/// A 25-row screen as on a real terminal, with its interpreter fresh from ResetTerminal.
struct BenchConsole {
  std::unique_ptr<qln::Screen> screen = std::make_unique<qln::Screen>();
  qln::Speaker speaker;
  qln::Terminal term;

  BenchConsole() {
    qln::InitScreen(*screen, 25, 80);
    screen->keepScrolledOff = false;  // as on a real terminal; the transcript would only grow
    qln::ResetTerminal(term, Io());
  }
  qln::TerminalIo Io() { return qln::TerminalIo{*screen, speaker}; }
};

void BM_InterpretOutputMix(benchmark::State& state) {
  BenchConsole con;
  const std::vector<std::string> writes = OutputMixWrites();
  std::size_t bytes = 0;
  for (const std::string& w : writes) bytes += w.size();
  for (auto _ : state) {
    for (const std::string& w : writes) qln::InterpretText(con.term, con.Io(), w);
    benchmark::DoNotOptimize(con.screen->cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_InterpretOutputMix);

/// The same mix one character at a time through the state table: what the runs of text save.
void BM_InterpretOutputMixByCharacter(benchmark::State& state) {
  BenchConsole con;
  const std::string mix = OutputMixText();
  for (auto _ : state) {
    for (char c : mix) qln::InterpretCharacter(con.term, con.Io(), static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(con.screen->cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mix.size()));
}
BENCHMARK(BM_InterpretOutputMixByCharacter);

/// Plain report rows, one write each: the floor the sequences add to.
void BM_InterpretPlainRows(benchmark::State& state) {
  BenchConsole con;
  const std::string row = " Destination number 17              12     1,234,567     2\r\n";
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) qln::InterpretText(con.term, con.Io(), row);
    benchmark::DoNotOptimize(con.screen->cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 50 * row.size()));
}
BENCHMARK(BM_InterpretPlainRows);

}  // namespace
