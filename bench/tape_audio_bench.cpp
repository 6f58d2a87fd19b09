// Reading ZX81 programs out of recordings: a 16K program (about seven minutes of sound) as
// a 44.1 kHz 16-bit mono WAV, decoded from a file, from memory, and from samples already
// in memory (the decoder alone), each with hiss and without. The "s/min" counter is the
// seconds of work per minute of recording; 0.3 or less is 200 times real time.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 16K memory image: system variables whose E_LINE ends it, the end marker before E_LINE.
Bytes Image() {
  Bytes image(16384);
  std::mt19937 random(16);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  const unsigned eLine = 0x4009 + 16384;
  image[11] = eLine & 0xFF;
  image[12] = static_cast<std::uint8_t>(eLine >> 8);
  image.back() = 0x80;
  return image;
}

struct Recording {
  ~Recording() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::vector<float> samples;
  std::string path;
  Bytes file;
  double minutes = 0;
};

const Recording& Made(bool hiss) {
  static Recording recordings[2];
  Recording& r = recordings[hiss ? 1 : 0];
  if (!r.samples.empty()) return r;
  static const Bytes image = Image();
  brannoc::TapeSoundWriter writer;
  std::vector<std::string> warnings;
  writer.Append({brannoc::TapeNameCodes("BENCH"), image, "bench"}, r.samples, warnings);
  writer.AppendTail(r.samples);
  if (hiss) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.08f);
    for (auto& s : r.samples) s += noise(random);
  }
  r.minutes = static_cast<double>(r.samples.size()) / 44100 / 60;
  // The same samples as a 16-bit WAV, as a recording on disk would be.
  r.path = "/tmp/brannoc_tape_audio_bench_" + std::to_string(::getpid()) + (hiss ? "_hiss" : "") + ".wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(r.path.c_str(), SFM_WRITE, &info);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_writef_float(file, r.samples.data(), static_cast<sf_count_t>(r.samples.size()));
  sf_close(file);
  std::ifstream in(r.path, std::ios::binary);
  r.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

void Report(benchmark::State& state, const Recording& r, std::size_t found) {
  state.counters["s/min"] = benchmark::Counter(static_cast<double>(state.iterations()) * r.minutes,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["minutes"] = r.minutes;
  if (found != 1) state.SkipWithError("the program was not read");
}

void FromFile(benchmark::State& state) {
  const Recording& r = Made(state.range(0) != 0);
  std::size_t found = 0;
  for (auto _ : state) found = brannoc::ReadTapeSound(r.path).programs.size();
  Report(state, r, found);
}

void FromMemory(benchmark::State& state) {
  const Recording& r = Made(state.range(0) != 0);
  std::size_t found = 0;
  for (auto _ : state) found = brannoc::ReadTapeSound(std::span<const std::uint8_t>(r.file)).programs.size();
  Report(state, r, found);
}

void FromSamples(benchmark::State& state) {
  const Recording& r = Made(state.range(0) != 0);
  std::size_t found = 0;
  for (auto _ : state) found = brannoc::ReadTapeSamples(r.samples, 44100, 1).programs.size();
  Report(state, r, found);
}

}  // namespace

BENCHMARK(FromFile)->ArgName("hiss")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FromMemory)->ArgName("hiss")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FromSamples)->ArgName("hiss")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
