// A netmail directory's listing: one read of 100,000 message names through the file layer, as the
// scan reads it, alone and with a first lookup of a name in that directory after it (which makes
// the folded-name table), against the floor of any listing (readdir alone).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "dosfs/doserror.h"
#include "dosfs/doslist.h"
#include "dosfs/dospath.h"

namespace {

using namespace qln;

constexpr int kNames = 100000;

/// A scratch directory, removed with everything in it when the program ends.
struct Scratch {
  std::string dir;
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

/// A directory of kNames empty "n.msg" files, made once for the whole program.
const std::string& Netmail() {
  static const Scratch scratch = [] {
    Scratch s{(std::filesystem::temp_directory_path() / "qln-listing-bench").string()};
    std::filesystem::remove_all(s.dir);
    std::filesystem::create_directories(s.dir + "/net");
    for (int n = 1; n <= kNames; ++n) {
      const std::string name = s.dir + "/net/" + std::to_string(n) + ".msg";
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    return s;
  }();
  return scratch.dir;
}

struct Taken {
  std::size_t names = 0;
  std::size_t bytes = 0;
};

void Take(void* context, std::string_view name) {
  auto& t = *static_cast<Taken*>(context);
  ++t.names;
  t.bytes += name.size();
}

/// Lists "*.MSG" of the directory once per iteration; with lookup, then looks one name up in it.
void Listing(benchmark::State& state, bool lookup) {
  DosFs fs;
  DosSetDrive(fs, 'C', Netmail());
  HostPath(fs, "C:\\NET\\");  // the drive's root read beforehand, as the scan finds it
  for (auto _ : state) {
    DosDirectory dir;
    Taken taken;
    if (DosOpenListing(fs, "C:\\NET", dir) != kOk ||
        DosReadListing(fs, dir, "*.MSG", Take, &taken) != kOk || taken.names != kNames) {
      state.SkipWithError("the listing failed");
      break;
    }
    if (lookup) benchmark::DoNotOptimize(HostPath(fs, "C:\\NET\\50000.MSG"));
    benchmark::DoNotOptimize(taken.bytes);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

/// The floor of any listing: the directory read with readdir, every name looked at once.
void BM_ListingFloor(benchmark::State& state) {
  const std::string net = Netmail() + "/net";
  for (auto _ : state) {
    DIR* dir = opendir(net.c_str());
    std::size_t bytes = 0;
    while (const dirent* e = readdir(dir)) bytes += std::string_view(e->d_name).size();
    closedir(dir);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_Listing(benchmark::State& state) { Listing(state, false); }
void BM_ListingThenLookup(benchmark::State& state) { Listing(state, true); }

BENCHMARK(BM_ListingFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingThenLookup)->Unit(benchmark::kMillisecond);

}  // namespace
