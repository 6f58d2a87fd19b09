// Reading a 16K program for people: its listing, its screen and the screen's pixels.
#include <benchmark/benchmark.h>

#include "core/program/basic_listing.h"
#include "core/program/screen.h"
#include "core/program/zx81_font.h"
#include "bench_images.h"

namespace {

void BM_ListingOf16KProgram(benchmark::State& state) {
  const std::vector<std::uint8_t> image = SixteenKProgram();
  for (auto _ : state) {
    brannoc::BasicListing listing = brannoc::ListBasicProgram(image);
    std::string text = brannoc::ListingText(listing);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_ListingOf16KProgram);

void BM_ScreenPixelsOf16KProgram(benchmark::State& state) {
  const std::vector<std::uint8_t> image = SixteenKProgram();
  for (auto _ : state) {
    const brannoc::ScreenReading reading = brannoc::ReadScreen(image);
    std::vector<std::uint8_t> pixels = brannoc::ScreenPixels(*reading.screen);
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_ScreenPixelsOf16KProgram);

}  // namespace

BENCHMARK_MAIN();
