// The run history's cost per run: recording a run and reading the facts of its destinations,
// for a history of 60 daily runs of N destinations of which a seventh change every day (a new
// packet each, the day before's collected) and the rest wait unchanged.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "history/history_store.h"

namespace {

using namespace qln;

constexpr int kDays = 60;

HistoryRun RunOfDay(int day, int destinations) {
  HistoryRun run;
  // Day 0 is 1 December 2026, 06:00 UTC.
  const std::time_t seconds = 1796104800 + static_cast<std::time_t>(day) * 86400;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char local[32];
  std::strftime(local, sizeof local, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  run.time = {static_cast<std::int64_t>(seconds), local};
  run.configuration = "/etc/qln/QLN.CFG";
  run.destinations.reserve(static_cast<std::size_t>(destinations));
  for (int n = 0; n < destinations; ++n) {
    HistoryDestination dest;
    dest.address = "2:" + std::to_string(n / 1000) + "/" + std::to_string(n % 1000) + ".0";
    const bool changes = n % 7 == 0;
    dest.items = {{'f', "/var/spool/ftn/outb/" + std::to_string(n) + ".zip", 100000},
                  {'p', std::to_string(changes ? day : 0) + ".pkt", 2000}};
    dest.bytes = 102000;
    dest.files = 2;
    run.destinations.push_back(std::move(dest));
  }
  return run;
}

/// The database with kDays runs of destinations, made once per size.
std::string History(int destinations) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qln-history-bench-" + std::to_string(destinations) + ".db"))
                               .string();
  std::filesystem::remove(path);
  for (int day = 1; day <= kDays; ++day) RecordHistoryRun(path, RunOfDay(day, destinations), 400);
  return path;
}

void BM_RecordRun(benchmark::State& state) {
  const int destinations = static_cast<int>(state.range(0));
  const std::string path = History(destinations);
  int day = kDays;
  for (auto _ : state) {
    ++day;
    const HistoryRun run = RunOfDay(day, destinations);
    if (RecordHistoryRun(path, run, 400).failed()) state.SkipWithError("not recorded");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordRun)->Arg(100)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);

void BM_ReadFacts(benchmark::State& state) {
  const int destinations = static_cast<int>(state.range(0));
  const std::string path = History(destinations);
  const HistoryRun run = RunOfDay(kDays + 1, destinations);
  std::vector<HistoryFacts> facts;
  for (auto _ : state) {
    if (ReadHistoryFacts(path, run.configuration, &run, run.time, facts).failed())
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(facts.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFacts)->Arg(100)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);

}  // namespace
