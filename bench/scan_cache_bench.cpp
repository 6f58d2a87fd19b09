// The scan cache against what it saves: over 10,000 generated .P files, side by side in
// each round, a bare loop that opens, reads and closes every file; the scan without a
// cache; the first scan with an empty cache (which reads every file and writes the
// cache); and the second scan with that cache (which reads no unchanged file). Each case
// gives its median time over the rounds, and the ratios:
//   "first/plain"  the first scan's time over the uncached scan's: at most 1.1 is the goal;
//   "again/plain"  the second scan's over the uncached scan's: at most 0.33 is the goal;
//   "again/bare"   the second scan's over the bare reads'.
// Hot runs find every file in the page cache. Cold runs empty it before each case: through
// /proc/sys/vm/drop_caches where this process may write it (which also drops the folder's
// inodes), else by posix_fadvise(POSIX_FADV_DONTNEED) on every file and on the cache file
// ("cold by" says which: 1 drop_caches, 2 fadvise). The files are made under
// $BRANNOC_BENCH_SCAN_DIR when it is set (a slow mount, say), else under the system's
// temporary folder; the cache file lives in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/collection/directory_scan.h"
#include "core/collection/scan_cache.h"
#include "core/database/file_listing.h"
#include "scan_folder.h"

namespace {

constexpr int kFiles = 10000;

const brannoc::bench::ScanFolder& TheFolder() {
  static const brannoc::bench::ScanFolder folder = [] {
    const char* under = std::getenv("BRANNOC_BENCH_SCAN_DIR");
    return under && *under ? brannoc::bench::ScanFolder(kFiles, under) : brannoc::bench::ScanFolder(kFiles);
  }();
  // The files on the disk before any run: the cache's write waits for the disk, and would
  // otherwise wait for the files' too.
  static const bool flushed = (::sync(), true);
  benchmark::DoNotOptimize(flushed);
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

// The window's scan of the folder: the file pane's names, with digests when asked.
void ScanTheFolder(std::shared_ptr<brannoc::ScanCache> cache, bool hashes, benchmark::State& state) {
  const auto& folder = TheFolder();
  brannoc::WorkingDatabase db;
  brannoc::ScanOptions options;
  options.hashes = hashes;
  options.cache = std::move(cache);
  const auto names = brannoc::ListFiles(folder.Path(), "*.*");
  const auto warnings = brannoc::Scan_Rom_Path(db, folder.Path(), names, false, options);
  if (db.ItemCount() != kFiles || !warnings.empty() || (hashes && !db.Item(kFiles).digests)) {
    state.SkipWithError("the scan missed files");
  }
  benchmark::DoNotOptimize(db);
}

// Every file opened, read whole and closed, one after another: what the reads alone cost.
void ReadEveryFile(const std::vector<std::string>& paths, benchmark::State& state) {
  std::vector<char> buffer(std::size_t{64} * 1024);
  std::size_t total = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("a file could not be opened");
      return;
    }
    for (ssize_t got = 0; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(got);
    ::close(fd);
  }
  if (total != TheFolder().Bytes()) state.SkipWithError("the reads missed bytes");
}

enum ColdBy { kHot = 0, kDropCaches = 1, kFadvise = 2 };

void Forget(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);  // dirty pages stay in memory
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Empties the page cache of the files and the cache file, as well as this process can.
ColdBy MakeCold(const std::vector<std::string>& paths, const std::string& cacheFile) {
  ::sync();
  const int drop = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (drop >= 0) {
    const bool dropped = ::write(drop, "3\n", 2) == 2;
    ::close(drop);
    if (dropped) return kDropCaches;
  }
  for (const std::string& path : paths) Forget(path);
  Forget(cacheFile);
  return kFadvise;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Arguments: cold (0 or 1), hashes (0 or 1).
void ScanCacheAgainstReads(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const bool cold = state.range(0) != 0;
  const bool hashes = state.range(1) != 0;
  const auto& folder = TheFolder();
  std::vector<std::string> paths;
  for (const std::string& name : brannoc::ListFiles(folder.Path(), "*.*")) paths.push_back(folder.Path() + "/" + name);
  const CacheFolder cacheFolder;
  ColdBy coldBy = kHot;
  std::vector<double> bare, plain, first, again;
  std::size_t found = 0;
  const auto timed = [&](std::vector<double>& into, const auto& run) {
    if (cold) coldBy = MakeCold(paths, cacheFolder.File());
    const auto start = Clock::now();
    run();
    into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  for (auto _ : state) {
    timed(bare, [&] { ReadEveryFile(paths, state); });
    timed(plain, [&] { ScanTheFolder(nullptr, hashes, state); });
    std::filesystem::remove(cacheFolder.File());
    timed(first, [&] { ScanTheFolder(OpenCache(cacheFolder), hashes, state); });
    const auto cache = OpenCache(cacheFolder);
    timed(again, [&] { ScanTheFolder(cache, hashes, state); });
    found = cache->GetCounts().found;
  }
  if (found != kFiles) state.SkipWithError("the second scan read files again");
  state.counters["bare ms"] = Median(bare);
  state.counters["plain ms"] = Median(plain);
  state.counters["first ms"] = Median(first);
  state.counters["again ms"] = Median(again);
  state.counters["first/plain"] = Median(first) / Median(plain);
  state.counters["again/plain"] = Median(again) / Median(plain);
  state.counters["again/bare"] = Median(again) / Median(bare);
  state.counters["cache KiB"] = static_cast<double>(std::filesystem::file_size(cacheFolder.File())) / 1024.0;
  if (cold) state.counters["cold by"] = coldBy;
}

}  // namespace

BENCHMARK(ScanCacheAgainstReads)
    ->ArgNames({"cold", "hashes"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ScanCacheAgainstReads)
    ->ArgNames({"cold", "hashes"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
