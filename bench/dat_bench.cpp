// Writing and importing a DAT file of 1,000,000 rows: rows per second, and the process's
// peak resident memory after each run (run one benchmark per process to read it alone).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/dat/dat_format.h"
#include "core/dat/dat_import.h"
#include "core/user_prompt.h"

namespace {

constexpr int kRows = 1000000;

class SilentPrompt : public brannoc::UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string& answer) override {
    return answer;
  }
  void Tell(const std::string&, const std::string&, brannoc::MessageIcon) override { ++told; }
  bool Confirm(const std::string&, const std::string&) override { return true; }
  int told = 0;
};

// Rows as a scan makes them; one in eight without a BASIC segment.
brannoc::WorkingDatabase MakeRows(int count) {
  brannoc::WorkingDatabase db;
  db.Reserve(static_cast<std::size_t>(count));
  char text[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "GAME%07d.P", i);
    const int position = db.AppendItem(text);
    std::snprintf(text, sizeof text, "GAME%07d", i);
    db.SetField(position, brannoc::kZxName, text);
    db.SetField(position, brannoc::kComments, std::string(text) + " (16Kb)");
    db.SetField(position, brannoc::kLength, std::to_string(1024 + i % 15000));
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(i) * 2654435761u);
    db.SetField(position, brannoc::kCrc32Files, text);
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(i) * 40503u);
    if (i % 8 != 0) db.SetField(position, brannoc::kCrc32Basic, text);
  }
  return db;
}

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("brannoc-bench-") + std::to_string(::getpid()) + name))
      .string();
}

void SetPeakMemory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void WriteDat(benchmark::State& state) {
  const brannoc::WorkingDatabase db = MakeRows(kRows);
  const brannoc::DatCredits credits = brannoc::DefaultDatCredits();
  const std::string path = BenchPath("-write.dat");
  for (auto _ : state) {
    const brannoc::WriteResult result = brannoc::WriteDatFile(path, credits, db);
    if (!result.ok) state.SkipWithError(result.error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

void ImportDat(benchmark::State& state) {
  const std::string path = BenchPath("-import.dat");
  {
    const brannoc::WorkingDatabase source = MakeRows(kRows);
    if (!brannoc::WriteDatFile(path, brannoc::DefaultDatCredits(), source).ok) {
      state.SkipWithError("cannot write the file to import");
      return;
    }
  }
  for (auto _ : state) {
    auto* db = new brannoc::WorkingDatabase;
    SilentPrompt prompt;
    const brannoc::ImportResult result = brannoc::ImportDatFile(path, *db, prompt);
    if (result.rowsAdded != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
    state.PauseTiming();
    delete db;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

BENCHMARK(WriteDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportDat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
