// The tape decoder on a field set of recordings: programs written by encoders of several
// shapes, then passed through what recordings meet on their way from a cassette to a
// file. Per channel: the programs decoded exactly ("exact"), those given with wrong bytes
// and no doubtful bit ("wrong": must be 0), problems told, and the seconds of work per
// minute of sound ("s/min"; 0.3 or less is 200 times real time).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_field_set.h"

namespace {

void Channel(benchmark::State& state, const tapefield::FieldRecording& recording) {
  brannoc::SoundTape tape;
  for (auto _ : state) tape = brannoc::ReadTapeSamples(recording.samples, recording.rate, 1);
  const tapefield::Score score = tapefield::Judge(tape, recording);
  const double minutes = static_cast<double>(recording.samples.size()) / recording.rate / 60;
  state.counters["programs"] = static_cast<double>(recording.programs.size());
  state.counters["exact"] = static_cast<double>(score.exact);
  state.counters["wrong"] = static_cast<double>(score.wrong);
  state.counters["problems"] = static_cast<double>(tape.problems.size());
  state.counters["s/min"] = benchmark::Counter(static_cast<double>(state.iterations()) * minutes,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<tapefield::FieldRecording>& Set() {
  static const std::vector<tapefield::FieldRecording> set = tapefield::FieldSet();
  return set;
}

const int kRegistered = [] {
  for (const tapefield::FieldRecording& recording : Set()) {
    benchmark::RegisterBenchmark(recording.channel.c_str(), [&recording](benchmark::State& state) { Channel(state, recording); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
