// The main list's filter at a million rows, as a user types: the first letter searches the
// whole list, each further letter only the rows the text before kept; a text that keeps
// nothing, and a CRC-32 prefix. Each keystroke must answer within 0.1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/database/row_filter.h"

namespace {

const brannoc::WorkingDatabase& Collection() {
  static const brannoc::WorkingDatabase db = brannoc::bench::MakeCollection(1000000);
  return db;
}

// Typing text one letter at a time: the time of the slowest keystroke is what a user waits.
void TypeText(benchmark::State& state, const std::string& text) {
  const auto& items = Collection().Items();
  double slowest = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    std::vector<std::uint32_t> shown = brannoc::FilterRows(items, "");
    for (std::size_t length = 1; length <= text.size(); ++length) {
      const auto start = std::chrono::steady_clock::now();
      shown = length == 1 ? brannoc::FilterRows(items, text.substr(0, 1))
                          : brannoc::FilterRows(items, text.substr(0, length), shown);
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    kept = shown.size();
  }
  state.counters["slowest_key_ms"] = slowest * 1000;
  state.counters["rows_kept"] = static_cast<double>(kept);
}

void FullSearch(benchmark::State& state, const std::string& text) {
  const auto& items = Collection().Items();
  std::size_t kept = 0;
  for (auto _ : state) kept = brannoc::FilterRows(items, text).size();
  state.counters["rows_kept"] = static_cast<double>(kept);
}

}  // namespace

BENCHMARK_CAPTURE(TypeText, game_name, std::string("game12"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FullSearch, one_letter, std::string("p"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FullSearch, no_match, std::string("zzzz"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FullSearch, crc_prefix, std::string("9e37"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FullSearch, accented, std::string("écran"))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
