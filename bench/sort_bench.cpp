// One column-header click on a list of 1,000,000 rows (the verification benchmark's
// collection), per column: Sort_By_Column, each click reversing the order of the last.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/database/sorting.h"

namespace {

void BM_SortByColumn(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  brannoc::WorkingDatabase db = brannoc::bench::MakeCollection(1000000);
  brannoc::SortState sort;
  for (auto _ : state) {
    const std::vector<std::uint32_t> from = brannoc::Sort_By_Column(db, sort, column);
    benchmark::DoNotOptimize(from.data());
  }
  state.SetItemsProcessed(state.iterations() * db.ItemCount());
}
BENCHMARK(BM_SortByColumn)->DenseRange(1, brannoc::kColumnCount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
