// The scan cache: a hashed scan of 2,000 generated .P files with an empty cache (the first
// scan, which reads every file and remembers it) against the same scan again (the
// re-scan, which reads no unchanged file), and the first scan without any cache. The
// files are made under $BRANNOC_BENCH_SCAN_DIR when it is set (a slow mount, say), else
// under the system's temporary folder; the cache file lives in a temporary folder.
// "rescan/first" is the re-scan's time over the first scan's: at most 0.1 is the goal on
// a slow disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/collection/directory_scan.h"
#include "core/collection/scan_cache.h"
#include "core/database/file_listing.h"
#include "scan_folder.h"

namespace {

constexpr int kFiles = 2000;

const brannoc::bench::ScanFolder& TheFolder() {
  static const brannoc::bench::ScanFolder folder = [] {
    const char* under = std::getenv("BRANNOC_BENCH_SCAN_DIR");
    return under && *under ? brannoc::bench::ScanFolder(kFiles, under) : brannoc::bench::ScanFolder(kFiles);
  }();
  return folder;
}

class CacheFolder {
 public:
  CacheFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-cache-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~CacheFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File() const { return path_ + "/brannoc/scan-cache"; }

 private:
  std::string path_;
};

// A cache that remembers the files however new: the folder is made just before.
std::shared_ptr<brannoc::ScanCache> OpenCache(const CacheFolder& folder) {
  brannoc::ScanCacheLimits limits;
  limits.settleNs = 0;
  return std::make_shared<brannoc::ScanCache>(folder.File(), limits);
}

// The window's scan of the folder: the file pane's names, with digests.
void ScanTheFolder(std::shared_ptr<brannoc::ScanCache> cache, benchmark::State& state) {
  const auto& folder = TheFolder();
  brannoc::WorkingDatabase db;
  brannoc::ScanOptions options;
  options.hashes = true;
  options.cache = std::move(cache);
  const auto names = brannoc::ListFiles(folder.Path(), "*.*");
  const auto warnings = brannoc::Scan_Rom_Path(db, folder.Path(), names, false, options);
  if (db.ItemCount() != kFiles || !warnings.empty() || !db.Item(kFiles).digests) {
    state.SkipWithError("the scan missed files");
  }
  benchmark::DoNotOptimize(db);
}

void FirstScanAndRescan(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TheFolder();
  const CacheFolder cacheFolder;
  Clock::duration first{};
  Clock::duration again{};
  std::size_t found = 0;
  for (auto _ : state) {
    std::filesystem::remove(cacheFolder.File());
    const auto start = Clock::now();
    ScanTheFolder(OpenCache(cacheFolder), state);
    const auto scanned = Clock::now();
    const auto cache = OpenCache(cacheFolder);
    ScanTheFolder(cache, state);
    first += scanned - start;
    again += Clock::now() - scanned;
    found = cache->GetCounts().found;
  }
  if (found != kFiles) state.SkipWithError("the re-scan read files again");
  const auto perIteration = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["first ms"] = perIteration(first);
  state.counters["rescan ms"] = perIteration(again);
  state.counters["rescan/first"] = std::chrono::duration<double>(again) / std::chrono::duration<double>(first);
  state.counters["cache KiB"] = static_cast<double>(std::filesystem::file_size(cacheFolder.File())) / 1024.0;
}

void ScanWithoutCache(benchmark::State& state) {
  TheFolder();
  for (auto _ : state) ScanTheFolder(nullptr, state);
}

}  // namespace

BENCHMARK(FirstScanAndRescan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanWithoutCache)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
