// CRC-32 throughput: ours (folding where the processor can, else the tables) and the
// tables alone, with zlib's crc32 as the yardstick, on buffers of 8 KiB, 64 KiB and 16 MiB.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/zx81/crc32.h"

namespace {

const std::vector<std::uint8_t>& Data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(16 << 20);
    std::mt19937 random(42);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return data;
}

void Ours(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Data().data();
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::Crc32Update(0, data, size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetLabel(brannoc::Crc32UsesFolding() ? "folding" : "tables");
}

void OursTablesOnly(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Data().data();
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::Crc32UpdatePortable(0, data, size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Zlib(benchmark::State& state) {
  const auto size = static_cast<uInt>(state.range(0));
  const std::uint8_t* data = Data().data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data, size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(Ours)->Arg(8 << 10)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(OursTablesOnly)->Arg(8 << 10)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(Zlib)->Arg(8 << 10)->Arg(64 << 10)->Arg(16 << 20);

BENCHMARK_MAIN();
