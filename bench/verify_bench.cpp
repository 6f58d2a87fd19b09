// Verification of generated collections, and the column sort.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench_support.h"
#include "core/database/sorting.h"
#include "core/verify/verification_run.h"

namespace {

using brannoc::bench::Hex;

// A collection as scans of real folders give it: mostly distinct files, some identical copies,
// some variants of one BASIC program, shared ZX81 names, a few short or oversized files and a
// handful of clashing DOS names.
brannoc::WorkingDatabase MakeCollection(int rows) {
  std::mt19937 random(12345);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  brannoc::WorkingDatabase db;
  db.Reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const bool clash = below(2000) == 0;
    const int position = db.AppendItem("PROG" + std::to_string(clash ? below(rows) : i) + ".P");
    const int roll = below(100);
    const std::uint32_t file = roll < 5 ? static_cast<std::uint32_t>(below(rows / 20 + 1)) : 0x80000000U + static_cast<std::uint32_t>(i);
    const std::uint32_t basic = roll < 15 ? static_cast<std::uint32_t>(below(rows / 10 + 1)) : 0x40000000U + static_cast<std::uint32_t>(i);
    db.SetField(position, brannoc::kZxName, below(100) < 30 ? "GAME" + std::to_string(below(rows / 10 + 1)) : "NAME" + std::to_string(i));
    db.SetField(position, brannoc::kLength, std::to_string(below(100) < 2 ? below(121) : 121 + below(16000)));
    db.SetField(position, brannoc::kCrc32Files, Hex(file));
    db.SetField(position, brannoc::kCrc32Basic, below(100) < 5 ? "" : Hex(basic));
  }
  return db;
}

void BM_Verification(benchmark::State& state) {
  const brannoc::WorkingDatabase collection = MakeCollection(static_cast<int>(state.range(0)));
  const brannoc::AskFunction accept = [](const std::string&, const std::string&, const std::string& proposal) {
    return std::optional<std::string>(proposal);
  };
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    brannoc::WorkingDatabase db = collection;
    state.ResumeTiming();
    brannoc::VerificationResult result = brannoc::RunVerification(db, accept);
    rows = result.lists[brannoc::ReportId::Report].size();
    benchmark::DoNotOptimize(rows);
    state.PauseTiming();
    { const brannoc::VerificationResult discard = std::move(result); }
    db = {};
    state.ResumeTiming();
  }
  state.counters["report_rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Verification)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SortByColumn(benchmark::State& state) {
  const brannoc::WorkingDatabase collection = MakeCollection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    brannoc::WorkingDatabase db = collection;
    brannoc::SortState sortState;
    state.ResumeTiming();
    brannoc::Sort_By_Column(db, sortState, 2);  // ZX81 names, many shared
    benchmark::DoNotOptimize(db.Items().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByColumn)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
