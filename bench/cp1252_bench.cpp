// Windows-1252 conversion in both directions on texts of one kind each, so that the cost
// per byte can be compared across kinds and sizes: it must stay the same as a text grows,
// whatever the text holds.
#include <benchmark/benchmark.h>

#include <string>

#include "core/dat/cp1252.h"

namespace {

// A text of about size bytes made of piece repeated.
std::string Repeat(std::string_view piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

// The five bytes Windows-1252 leaves undefined, as a DAT file holds them and as UTF-8
// text holds them after reading.
constexpr std::string_view kUndefinedBytes = "\x81\x8D\x8F\x90\x9D";
constexpr std::string_view kUndefinedUtf8 = "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D";
// Japanese text: no character of it fits Windows-1252. Read as Windows-1252 (a UTF-8 file
// imported as a DAT file), its bytes include undefined ones.
constexpr std::string_view kCjkUtf8 = "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3002";
constexpr std::string_view kAscii = "GAME0001.P 16Kb ";
constexpr std::string_view kAccentedUtf8 = "Zo\u00EB \u00E9t\u00E9 \u20AC ";

void ToCp1252(benchmark::State& state, std::string_view piece) {
  const std::string text = Repeat(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::Utf8ToCp1252(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void ToUtf8(benchmark::State& state, std::string_view piece) {
  const std::string text = Repeat(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::Cp1252ToUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(std::int64_t{1} << 16)->Arg(std::int64_t{1} << 20)->Arg(std::int64_t{10} << 20);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(ToCp1252, ascii, kAscii)->Apply(Sizes);
BENCHMARK_CAPTURE(ToCp1252, accented, kAccentedUtf8)->Apply(Sizes);
BENCHMARK_CAPTURE(ToCp1252, undefined, kUndefinedUtf8)->Apply(Sizes);
BENCHMARK_CAPTURE(ToCp1252, cjk, kCjkUtf8)->Apply(Sizes);
BENCHMARK_CAPTURE(ToUtf8, ascii, kAscii)->Apply(Sizes);
BENCHMARK_CAPTURE(ToUtf8, accented, std::string_view("Zo\xEB \xE9t\xE9 \x80 "))->Apply(Sizes);
BENCHMARK_CAPTURE(ToUtf8, undefined, kUndefinedBytes)->Apply(Sizes);
BENCHMARK_CAPTURE(ToUtf8, cjk_bytes, kCjkUtf8)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
