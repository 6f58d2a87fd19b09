// brannoc-cli as a user runs it on one generated DAT file: `--import F --verify` against
// `--import F --list`, each in a process of its own, output to /dev/null. Reports the wall
// time and peak resident memory of both runs and their ratios (verify / list). The /2 cases
// import the file twice, so that every row of the second copy clashes with its twin's DOS
// name and the verification answers one question per row.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/dat/dat_format.h"

extern char** environ;

namespace {

using brannoc::bench::MakeCollection;

// The generated files by row count, written once per process. With BRANNOC_BENCH_DAT_DIR set
// they are written there and kept, to be run again by hand (under /usr/bin/time -v, say).
std::map<int, std::string> files;
const char* const keepDir = std::getenv("BRANNOC_BENCH_DAT_DIR");

const std::string& DatFile(int rows) {
  auto found = files.find(rows);
  if (found != files.end()) return found->second;
  const std::filesystem::path dir = keepDir != nullptr ? std::filesystem::path(keepDir) : std::filesystem::temp_directory_path();
  const std::string name = keepDir != nullptr ? "" : "-" + std::to_string(::getpid());
  const std::string path = (dir / ("brannoc-cli-bench" + name + "-" + std::to_string(rows) + ".dat")).string();
  std::string& written = files[rows];  // stays empty when the file cannot be written
  if (brannoc::WriteDatFile(path, brannoc::DefaultDatCredits(), MakeCollection(rows)).ok) written = path;
  return written;
}

struct Outcome {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

// Runs brannoc-cli with these arguments, standard output and error to /dev/null.
Outcome RunCli(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = BRANNOC_CLI_PATH;
  argv.push_back(program.data());
  std::vector<std::string> words = arguments;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

// range(0): rows in the file; range(1): how many times it is imported.
void BM_CliVerifyAgainstList(benchmark::State& state) {
  const std::string& path = DatFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("cannot write the DAT file");
    return;
  }
  std::vector<std::string> imports;
  for (int64_t k = 0; k < state.range(1); ++k) imports.insert(imports.end(), {"--import", path});
  std::vector<std::string> list = imports;
  list.push_back("--list");
  std::vector<std::string> verify = imports;
  verify.push_back("--verify");

  Outcome listed;
  Outcome verified;
  double listSeconds = 0;
  double verifySeconds = 0;
  for (auto _ : state) {
    listed = RunCli(list);
    verified = RunCli(verify);
    if (!listed.ok || !verified.ok) {
      state.SkipWithError("brannoc-cli failed");
      return;
    }
    listSeconds += listed.seconds;
    verifySeconds += verified.seconds;
    state.SetIterationTime(listed.seconds + verified.seconds);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["list_s"] = listSeconds / runs;
  state.counters["verify_s"] = verifySeconds / runs;
  state.counters["time_ratio"] = verifySeconds / listSeconds;
  state.counters["list_MiB"] = listed.peakMiB;
  state.counters["verify_MiB"] = verified.peakMiB;
  state.counters["memory_ratio"] = verified.peakMiB / listed.peakMiB;
}
BENCHMARK(BM_CliVerifyAgainstList)->Args({200'000, 1})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CliVerifyAgainstList)->Args({1'000'000, 2})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (keepDir == nullptr) {
    for (const auto& [rows, path] : files) std::filesystem::remove(path, ignored);
  }
  return 0;
}
