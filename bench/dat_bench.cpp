// Writing and importing a DAT file and a Logiqx XML datafile of 1,000,000 rows: rows per
// second, the process's peak resident memory after each run (run one benchmark per process
// to read it alone), and what the working database holds per row after a DAT import.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/dat/catalogue_import.h"
#include "core/dat/dat_format.h"
#include "core/dat/dat_import.h"
#include "core/dat/logiqx_xml.h"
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

// Bytes allocated and not freed, large blocks (mapped one by one) included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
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
  double heapPerRow = 0;
  for (auto _ : state) {
    const std::size_t heapBefore = HeapInUse();
    auto* db = new brannoc::WorkingDatabase;
    SilentPrompt prompt;
    const brannoc::ImportResult result = brannoc::ImportDatFile(path, *db, prompt);
    if (result.rowsAdded != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
    state.PauseTiming();
    // What the working database holds per row once the import is done: the items with
    // their field texts, nothing of the import's own.
    heapPerRow = static_cast<double>(HeapInUse() - heapBefore) / kRows;
    delete db;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["heap_bytes_per_row"] = heapPerRow;
  state.counters["item_bytes"] = sizeof(brannoc::DatabaseItem);
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

void ExportXml(benchmark::State& state) {
  const brannoc::WorkingDatabase db = MakeRows(kRows);
  const brannoc::DatCredits credits = brannoc::DefaultDatCredits();
  const std::string path = BenchPath("-export.xml");
  for (auto _ : state) {
    const brannoc::WriteResult result = brannoc::WriteLogiqxXmlFile(path, credits, db);
    if (!result.ok) state.SkipWithError(result.error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

void ImportXml(benchmark::State& state) {
  const std::string path = BenchPath("-import.xml");
  {
    const brannoc::WorkingDatabase source = MakeRows(kRows);
    if (!brannoc::WriteLogiqxXmlFile(path, brannoc::DefaultDatCredits(), source).ok) {
      state.SkipWithError("cannot write the file to import");
      return;
    }
  }
  for (auto _ : state) {
    auto* db = new brannoc::WorkingDatabase;
    SilentPrompt prompt;
    const brannoc::ImportResult result = brannoc::ImportDataFile(path, *db, prompt);
    if (result.rowsAdded != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
    state.PauseTiming();
    delete db;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

// A file that declares entities ("billion laughs": 10^9 copies of one letter were it
// expanded) next to a million-row catalogue: it must be refused at once, in flat memory.
void RefuseEntityExpansion(benchmark::State& state) {
  const std::string path = BenchPath("-laughs.xml");
  std::string file = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a0 \"a\">\n";
  for (int level = 1; level <= 9; ++level) {
    file += "<!ENTITY a" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) file += "&a" + std::to_string(level - 1) + ";";
    file += "\">\n";
  }
  file += "]>\n<datafile><game name=\"&a9;\"><rom name=\"x\" size=\"1\"/></game></datafile>\n";
  if (!brannoc::WriteFileAtomically(path, file).ok) {
    state.SkipWithError("cannot write the file to import");
    return;
  }
  for (auto _ : state) {
    brannoc::WorkingDatabase db;
    SilentPrompt prompt;
    const brannoc::ImportResult result = brannoc::ImportDataFile(path, db, prompt);
    if (result.status != brannoc::ImportStatus::ReadFailed || prompt.told != 1) state.SkipWithError("not refused");
  }
  SetPeakMemory(state);
  std::filesystem::remove(path);
}

BENCHMARK(WriteDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefuseEntityExpansion)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
