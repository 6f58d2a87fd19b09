#pragma once

// A field set: per channel one recording of a few programs, drawn by one encoder's shape
// and passed through that channel; and how a decoding of it scores.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/tape_audio/tape_field.h"
#include "core/tape_audio/tape_signal.h"
#include "core/tape_audio/tape_test_program.h"

namespace tapefield {

struct FieldRecording {
  std::string channel;
  double rate = 44100;
  Samples samples;
  std::vector<Program> programs;
  std::vector<Placement> placements;
  std::vector<std::size_t> lost;  // programs a long silent dropout takes: to be told where, not read
};

// Four programs for a channel, their names and bytes its own.
inline std::vector<Program> Programs(const std::string& tag, unsigned seed) {
  std::vector<Program> programs;
  static constexpr std::size_t kLengths[] = {140, 260, 400, 200};
  for (std::size_t i = 0; i < 4; ++i) {
    programs.push_back({tapesynth::NameCodes(tag + std::to_string(i + 1)),
                        tapesynth::MakeImage(kLengths[i], seed * 10 + static_cast<unsigned>(i))});
  }
  return programs;
}

// Where bit number of a program starts and ends, in seconds: from its placement and the
// encoder's timing.
inline double BitStart(const Program& program, const Placement& placement, std::size_t bit, const Encoder& encoder) {
  double t = placement.start;
  std::size_t at = 0;
  const auto walk = [&](std::uint8_t byte) {
    for (int b = 7; b >= 0 && at < bit; --b, ++at) {
      t += (((byte >> b) & 1) != 0 ? 9 : 4) * encoder.pulseSeconds + encoder.gapSeconds;
    }
  };
  for (const std::uint8_t b : program.name) walk(b);
  for (const std::uint8_t b : program.image) walk(b);
  return t;
}

inline std::vector<FieldRecording> FieldSet() {
  std::vector<FieldRecording> set;
  const auto make = [&](std::string channel, const Encoder& encoder, unsigned seed,
                        const std::function<void(FieldRecording&)>& through) {
    FieldRecording r;
    r.channel = std::move(channel);
    r.programs = Programs(std::string(1, static_cast<char>('A' + set.size() % 26)), seed);
    r.samples = Encode(r.programs, encoder, 44100, &r.placements);
    r.rate = 44100;
    if (through) through(r);
    set.push_back(std::move(r));
  };
  Encoder square;
  Encoder sine;
  sine.shape = Shape::kSine;
  Encoder rounded;
  rounded.shape = Shape::kRounded;
  Encoder unipolar;
  unipolar.shape = Shape::kUnipolar;
  // Another encoder's timing: pulses a little slow, a shorter gap and lead-in.
  Encoder other;
  other.shape = Shape::kSine;
  other.pulseSeconds = 320e-6;
  other.gapSeconds = 1100e-6;
  other.leadSeconds = 0.5;

  make("square", square, 1, {});
  make("sine", sine, 2, {});
  make("rounded", rounded, 3, {});
  make("unipolar", unipolar, 4, {});
  make("other timing", other, 5, {});
  make("mp3 64k", square, 6, [](FieldRecording& r) { r.samples = Mp3Like(r.samples, r.rate, 64, 6); });
  make("mp3 128k", sine, 7, [](FieldRecording& r) { r.samples = Mp3Like(r.samples, r.rate, 128, 7); });
  make("mp3 320k", rounded, 8, [](FieldRecording& r) { r.samples = Mp3Like(r.samples, r.rate, 320, 8); });
  make("resampled 48k", square, 9, [](FieldRecording& r) {
    r.samples = Resample(r.samples, r.rate, 48000);
    r.rate = 48000;
  });
  make("resampled 22.05k", square, 10, [](FieldRecording& r) {
    r.samples = Resample(r.samples, r.rate, 22050);
    r.rate = 22050;
  });
  make("sinc 10k", square, 11, [](FieldRecording& r) { r.samples = LinearPhaseLowPass(r.samples, r.rate, 10000); });
  make("hum 2%", square, 12, [](FieldRecording& r) { Hum(r.samples, r.rate, 0.02, Peak(r.samples)); });
  make("hum 30%", sine, 13, [](FieldRecording& r) { Hum(r.samples, r.rate, 0.30, Peak(r.samples)); });
  make("dropouts 1-3 ms", square, 14, [](FieldRecording& r) {
    std::vector<std::pair<double, double>> spans;
    for (std::size_t p = 0; p < r.placements.size(); ++p) {
      const double length = 0.001 + 0.002 * static_cast<double>(p) / 3;
      spans.push_back({r.placements[p].start + 0.4 * (r.placements[p].end - r.placements[p].start), length});
    }
    Dropouts(r.samples, r.rate, spans);
  });
  make("dropouts 5-20 ms", square, 15, [](FieldRecording& r) {
    // Programs 2 and 4 lose 5 and 20 ms of signal: the bits of the 5 can be told from the
    // time they took, while the 20 cannot be bridged and must be told where they are.
    Dropouts(r.samples, r.rate,
             {{r.placements[1].start + 0.5 * (r.placements[1].end - r.placements[1].start), 0.005},
              {r.placements[3].start + 0.3 * (r.placements[3].end - r.placements[3].start), 0.020}});
    r.lost = {3};
  });
  make("8 kHz", square, 16, [](FieldRecording& r) {
    r.samples = Resample(r.samples, r.rate, 8000);
    r.rate = 8000;
  });
  make("11 kHz", sine, 17, [](FieldRecording& r) {
    r.samples = Resample(r.samples, r.rate, 11025);
    r.rate = 11025;
  });
  make("noise 6 dB", square, 18, [](FieldRecording& r) { Noise(r.samples, 6, BurstRms(r.samples), 18); });
  make("everything", rounded, 19, [](FieldRecording& r) {
    r.samples = Mp3Like(r.samples, r.rate, 128, 19);
    Hum(r.samples, r.rate, 0.15, Peak(r.samples));
    Noise(r.samples, 14, BurstRms(r.samples), 19);
    r.samples = Resample(r.samples, r.rate, 22050);
    r.rate = 22050;
  });
  return set;
}

struct Score {
  std::size_t exact = 0;  // programs given with their name and every byte
  std::size_t wrong = 0;  // programs given with other bytes and not a doubtful bit
};

template <class Tape>
Score Judge(const Tape& tape, const FieldRecording& recording) {
  Score score;
  for (const Program& expected : recording.programs) {
    for (const auto& got : tape.programs) {
      if (got.nameCodes == expected.name && got.image == expected.image) {
        ++score.exact;
        break;
      }
    }
  }
  for (const auto& got : tape.programs) {
    bool known = false;
    for (const Program& expected : recording.programs) known = known || (got.nameCodes == expected.name && got.image == expected.image);
    if (!known && got.doubtfulBitCount == 0) ++score.wrong;
  }
  return score;
}

}  // namespace tapefield
