// The way back on a list of 1,000,000 rows (the verification benchmark's collection, each
// row from a file of a folder of a thousand, every other one with digests):
//   PlainCopy          a copy of the rows, what a history without sharing would pay per step;
//   RecordFirst        the first Record, which packs every row;
//   RecordAfterEdit    Record after one cell changed: a comparison and one block;
//   UndoEdit           Record, one cell changed, Undo: the list compared twice and its rows
//                      written over in place;
//   UndoClear          Record, Clear Database., Undo: every row made anew (on a list recorded
//                      once before, as the rest).
//   KeptListWrite      the kept list written, flushed to the disk and renamed;
//   KeptListRead       the kept list read back into a list.
// "MiB" is what a state holds by the history's estimate (for PlainCopy: the rows' own size
// and their texts too long to be held inline), "file_MiB" the kept list's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/database/kept_list.h"
#include "core/database/list_history.h"

namespace {

using namespace brannoc;

constexpr int kRows = 1000000;
constexpr double kMiB = 1 << 20;

const WorkingDatabase& TheList() {
  static const WorkingDatabase db = [] {
    WorkingDatabase list = bench::MakeCollection(kRows);
    OriginLink folder;
    std::size_t i = 0;
    for (DatabaseItem& row : list.MutableItems()) {
      if (i % 1000 == 0) folder = FolderOrigin("/collection/folder " + std::to_string(i / 1000));
      row.origin = FileOrigin(folder, row.fields[kDosName]);
      if (i % 2 == 0) {
        auto digests = std::make_shared<FileDigests>();
        digests->md5[0] = static_cast<std::uint8_t>(i);
        digests->hasMd5 = true;
        row.digests = digests;
      }
      ++i;
    }
    return list;
  }();
  return db;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-list-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File() const { return path_ + "/last-list"; }

 private:
  std::string path_;
};

void BM_PlainCopy(benchmark::State& state) {
  const WorkingDatabase& db = TheList();
  std::size_t bytes = db.Items().size() * sizeof(DatabaseItem);
  for (const DatabaseItem& row : db.Items()) {
    for (const std::string& field : row.fields) bytes += field.capacity() > 15 ? field.capacity() + 1 : 0;
  }
  for (auto _ : state) {
    std::vector<DatabaseItem> copy = db.Items();
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["MiB"] = static_cast<double>(bytes) / kMiB;
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_RecordFirst(benchmark::State& state) {
  const WorkingDatabase& db = TheList();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ListHistory history;
    benchmark::DoNotOptimize(history.Record(db, "Clear Database."));
    state.PauseTiming();
    bytes = history.Bytes();
    history.Clear();
    state.ResumeTiming();
  }
  state.counters["MiB"] = static_cast<double>(bytes) / kMiB;
}
BENCHMARK(BM_RecordFirst)->Unit(benchmark::kMillisecond);

void BM_RecordAfterEdit(benchmark::State& state) {
  WorkingDatabase db = TheList();
  ListHistory history;
  history.Record(db, "Edit");
  int edits = 0;
  std::size_t before = 0;
  std::size_t grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db.SetField(1 + (edits * 7919) % kRows, kComments, "edited " + std::to_string(edits));
    ++edits;
    before = history.Bytes();
    state.ResumeTiming();
    benchmark::DoNotOptimize(history.Record(db, "Edit"));
    grown = history.Bytes() - before;
  }
  state.counters["step_KiB"] = static_cast<double>(grown) / 1024;
}
BENCHMARK(BM_RecordAfterEdit)->Unit(benchmark::kMillisecond);

void BM_UndoEdit(benchmark::State& state) {
  WorkingDatabase db = TheList();
  ListHistory history;
  history.Record(db, "Edit");
  for (auto _ : state) {
    history.Record(db, "Edit");
    db.SetField(500000, kComments, "edited");
    benchmark::DoNotOptimize(history.Undo(db));
  }
  state.counters["MiB"] = static_cast<double>(history.Bytes()) / kMiB;
}
BENCHMARK(BM_UndoEdit)->Unit(benchmark::kMillisecond);

void BM_UndoClear(benchmark::State& state) {
  WorkingDatabase db = TheList();
  ListHistory history;
  history.Record(db, "Clear Database.");
  for (auto _ : state) {
    history.Record(db, "Clear Database.");
    db.ClearItems();
    benchmark::DoNotOptimize(history.Undo(db));
  }
  state.counters["MiB"] = static_cast<double>(history.Bytes()) / kMiB;
}
BENCHMARK(BM_UndoClear)->Unit(benchmark::kMillisecond);

void BM_KeptListWrite(benchmark::State& state) {
  const ListSnapshot snapshot = ListSnapshot::Take(TheList().Items());
  const TempFolder folder;
  for (auto _ : state) {
    const WriteResult written = WriteKeptList(folder.File(), snapshot);
    if (!written.ok) state.SkipWithError(written.error.c_str());
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(folder.File())) / kMiB;
}
BENCHMARK(BM_KeptListWrite)->Unit(benchmark::kMillisecond);

void BM_KeptListRead(benchmark::State& state) {
  const TempFolder folder;
  if (!WriteKeptList(folder.File(), ListSnapshot::Take(TheList().Items())).ok) std::abort();
  for (auto _ : state) {
    WorkingDatabase db;
    std::string why;
    if (!ReadKeptList(folder.File(), db, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(db.ItemCount());
  }
}
BENCHMARK(BM_KeptListRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
