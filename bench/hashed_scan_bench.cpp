// The scan that also computes MD5 and SHA-1, on the folder of 10,000 generated .P files of
// the scan benchmark, beside the same scan without digests, and held to rhash computing
// the same three values (rhash --crc32 --md5 --sha1 -r DIR) on the same folder. Where
// rhash is not installed its benchmark is skipped and no ratio is given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/collection/directory_scan.h"
#include "core/database/file_listing.h"
#include "scan_folder.h"

extern char** environ;

namespace {

constexpr int kFiles = 10000;

const brannoc::bench::ScanFolder& TheFolder() {
  static const brannoc::bench::ScanFolder folder(kFiles);
  return folder;
}

// The scan as the file pane runs it, with or without digests, on the scan's own choice of
// threads (0) or on the number given.
void ScanTheFolder(bool hashes, unsigned threads, benchmark::State& state) {
  const auto& folder = TheFolder();
  brannoc::WorkingDatabase db;
  brannoc::ScanOptions options;
  options.hashes = hashes;
  options.threads = threads;
  const auto names = brannoc::ListFiles(folder.Path(), "*.*");
  const auto warnings = brannoc::Scan_Rom_Path(db, folder.Path(), names, false, options);
  if (db.ItemCount() != kFiles || !warnings.empty()) state.SkipWithError("the scan missed files");
  if (hashes && (db.Item(kFiles).digests == nullptr)) state.SkipWithError("the scan computed no digests");
  benchmark::DoNotOptimize(db);
}

// The rhash program on the PATH, or empty.
const std::string& RhashPath() {
  static const std::string path = [] {
    const char* paths = std::getenv("PATH");
    std::string list = paths ? paths : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t colon = std::min(list.find(':', start), list.size());
      const std::string candidate = list.substr(start, colon - start) + "/rhash";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = colon + 1;
    }
    return std::string();
  }();
  return path;
}

// Runs rhash --crc32 --md5 --sha1 -r on the folder, its output to /dev/null.
bool RunRhash() {
  std::vector<std::string> words = {RhashPath(), "--crc32", "--md5", "--sha1", "-r", TheFolder().Path()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetRates(benchmark::State& state) {
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TheFolder().Bytes()));
}

// range(0): 1 with digests, 0 without; range(1): threads (0: the scan's own choice).
void Scan(benchmark::State& state) {
  TheFolder();
  for (auto _ : state) ScanTheFolder(state.range(0) != 0, static_cast<unsigned>(state.range(1)), state);
  SetRates(state);
}

void Rhash(benchmark::State& state) {
  TheFolder();
  if (RhashPath().empty()) {
    state.SkipWithError("rhash is not installed");
    return;
  }
  for (auto _ : state) {
    if (!RunRhash()) state.SkipWithError("rhash failed");
  }
  SetRates(state);
}

// The hashed scan and rhash side by side in each iteration, so that a busy machine slows
// both alike; "scan/rhash" is the scan's time over rhash's (at most 1 is the goal).
void HashedScanOverRhash(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TheFolder();
  const bool withRhash = !RhashPath().empty();
  Clock::duration rhash{};
  Clock::duration scanning{};
  for (auto _ : state) {
    const auto start = Clock::now();
    if (withRhash && !RunRhash()) state.SkipWithError("rhash failed");
    const auto hashed = Clock::now();
    ScanTheFolder(true, 0, state);
    rhash += hashed - start;
    scanning += Clock::now() - hashed;
  }
  const auto perIteration = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["scan ms"] = perIteration(scanning);
  if (!withRhash) {
    state.SetLabel("rhash is not installed: no ratio");
    return;
  }
  state.counters["rhash ms"] = perIteration(rhash);
  state.counters["scan/rhash"] = std::chrono::duration<double>(scanning) / std::chrono::duration<double>(rhash);
}

}  // namespace

BENCHMARK(Scan)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rhash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HashedScanOverRhash)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
