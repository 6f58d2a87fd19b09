// Feeds arbitrary input to the reading of tape recordings. The first byte chooses what the
// rest is: a sound file (WAV, FLAC, ... as libsndfile tells them) read from memory and
// looked into as a scan does; or raw samples, 16-bit or float, for the decoder, fed in
// pieces whose sizes the input also gives. Whatever comes, the programs found keep their
// documented shape and the report can be made of them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "container_fuzz_support.h"
#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_decoder.h"
#include "core/tape_audio/tape_report.h"

namespace {

using brannoc::SoundProgram;
using brannoc::SoundTape;

void CheckSoundTape(const SoundTape& tape) {
  double last = -1;
  for (const SoundProgram& p : tape.programs) {
    if (!(p.startSeconds >= last) || !(p.endSeconds >= p.startSeconds) || !std::isfinite(p.endSeconds)) std::abort();
    last = p.startSeconds;
    if (p.image.size() < brannoc::kMinProgramImage || p.image.size() > brannoc::kMaxZX81ImageLength) std::abort();
    if (p.eLineOk && p.eLine != 0x4009 + p.image.size()) std::abort();
    if (p.nameCodes.empty() || p.nameCodes.size() > brannoc::kTapeMaxNameLength) std::abort();
    if (p.doubtfulBits.size() > brannoc::kTapeMaxDoubtfulTimes || p.doubtfulBits.size() > p.doubtfulBitCount) std::abort();
    for (const double at : p.doubtfulBits) {
      if (!std::isfinite(at) || at < 0) std::abort();
    }
    if (!std::isfinite(p.speed) || !std::isfinite(p.level)) std::abort();
  }
  for (const brannoc::SoundProblem& problem : tape.problems) {
    if (!std::isfinite(problem.startSeconds) || !std::isfinite(problem.endSeconds)) std::abort();
  }
  if (brannoc::TapeReportLines(tape).empty()) std::abort();
}

constexpr double kRates[] = {4000, 8000, 11025, 22050, 44100, 48000, 96000, 192000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const int mode = data[0] % 3;
  if (mode == 0) {
    brannoc::SoundLimits limits;
    limits.programs = 64;
    limits.bytes = 1 << 20;
    CheckSoundTape(brannoc::ReadTapeSound(rest, limits));
    brannoc::fuzzing::CheckLookInside(brannoc::ContainerKind::Sound, rest);
    return 0;
  }
  // Raw samples: a byte for the channels and rate, a byte for the piece size, then samples.
  if (rest.size() < 2) return 0;
  const int channels = 1 + rest[0] % 3;
  const double rate = kRates[(rest[0] >> 2) % std::size(kRates)];
  const std::size_t piece = 1 + rest[1] * 7U;
  std::vector<float> samples;
  const std::span<const std::uint8_t> body = rest.subspan(2);
  if (mode == 1) {
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
      const auto value = static_cast<std::int16_t>(body[i] | (body[i + 1] << 8));
      samples.push_back(static_cast<float>(value) / 32768.0f);
    }
  } else {
    samples.resize(body.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), body.data(), samples.size() * sizeof(float));
  }
  brannoc::TapeSoundDecoder decoder(rate, channels);
  const std::span<const float> all(samples);
  const std::size_t usable = all.size() / static_cast<std::size_t>(channels) * static_cast<std::size_t>(channels);
  for (std::size_t at = 0; at < usable;) {
    const std::size_t n = std::min(piece * static_cast<std::size_t>(channels), usable - at);
    decoder.Feed(all.subspan(at, n));
    at += n;
  }
  CheckSoundTape(decoder.Finish());
  return 0;
}
