#pragma once

// Recordings of ZX81 tapes made for the tests, straight from the published description
// of the signal (not from the program's writer): after silence, the name and the memory
// image, bytes most significant bit first, a 0 bit 4 pulses and a 1 bit 9, each pulse
// 150 µs high and 150 µs low, each bit followed by 1300 µs of silence. On top of the clean
// signal, what tapes, recorders and sound cards do to it.

#include <sndfile.h>

#include "core/tape_audio/tape_test_program.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tapesynth {

using Bytes = std::vector<std::uint8_t>;

// One burst of pulses on the tape's own clock (seconds as recorded).
struct Burst {
  double start;
  int pulses;
};

// What a ZX81 sends, on the tape's own clock: bursts, and the silence between them.
struct Content {
  std::vector<Burst> bursts;
  double length = 0;  // where the content ends
  std::vector<double> programStarts;
  std::vector<double> programEnds;

  void Silence(double seconds) { length += seconds; }

  // One program after lead seconds of silence. damaged: bit numbers (from the first bit
  // of the name) sent with 6 pulses, which is neither a 0 nor a 1.
  void Program(const Bytes& name, const Bytes& image, double lead, const std::set<std::size_t>& damaged = {}) {
    length += lead;
    programStarts.push_back(length);
    std::size_t number = 0;
    const auto send = [&](std::uint8_t byte) {
      for (int bit = 7; bit >= 0; --bit, ++number) {
        const int pulses = damaged.count(number) ? 6 : ((byte >> bit) & 1 ? 9 : 4);
        bursts.push_back({length, pulses});
        length += pulses * 300e-6 + 1300e-6;
      }
    };
    for (const auto b : name) send(b);
    for (const auto b : image) send(b);
    programEnds.push_back(length);
  }
  // The tape time at which bit number of the last program starts.
  double BitTime(std::size_t programIndex, std::size_t number) const {
    std::size_t first = 0;
    for (std::size_t i = 0; i < bursts.size(); ++i) {
      if (bursts[i].start >= programStarts[programIndex] - 1e-9) {
        first = i;
        break;
      }
    }
    return bursts[first + number].start;
  }
};

struct Playback {
  double rate = 44100;
  double speed = 1.0;     // 1.1: the tape runs 10% fast
  double wowDepth = 0;    // speed swings by this share ...
  double wowHz = 0.5;     // ... this often
  double amplitude = 0.5;
  bool unipolar = false;  // the ZX81's own output: high and nothing, not high and low
};

// The content as heard: each sample the mean of the signal over its own span, as a sound
// card's filter would give it, on a clock that runs at speed with wow.
inline std::vector<float> Play(const Content& content, const Playback& play) {
  const double slow = play.unipolar ? 0.0 : -1.0;
  const double total = content.length / play.speed;
  const auto count = static_cast<std::size_t>(total * play.rate) + 1;
  std::vector<float> out(count);
  std::size_t burst = 0;
  constexpr int kSub = 4;
  const double w = 2 * std::numbers::pi * play.wowHz;
  for (std::size_t n = 0; n < count; ++n) {
    double sum = 0;
    for (int k = 0; k < kSub; ++k) {
      const double t = (static_cast<double>(n) + (k + 0.5) / kSub) / play.rate;
      // Tape time: the integral of the speed, which swings around its mean.
      const double s = play.speed * (t - (play.wowDepth / w) * std::cos(w * t) + play.wowDepth / w);
      while (burst + 1 < content.bursts.size() && content.bursts[burst + 1].start <= s) ++burst;
      double v = 0;
      if (!content.bursts.empty()) {
        const Burst& b = content.bursts[burst];
        const double into = s - b.start;
        if (into >= 0 && into < b.pulses * 300e-6) v = std::fmod(into, 300e-6) < 150e-6 ? 1.0 : slow;
      }
      sum += v;
    }
    out[n] = static_cast<float>(play.amplitude * sum / kSub);
  }
  return out;
}

// When a tape time is heard: the inverse of Play's clock.
inline double PlayedAt(double tapeTime, const Playback& play) {
  const double w = 2 * std::numbers::pi * play.wowHz;
  double low = 0, high = 2 * tapeTime / play.speed + 1;
  for (int i = 0; i < 60; ++i) {
    const double t = (low + high) / 2;
    const double s = play.speed * (t - (play.wowDepth / w) * std::cos(w * t) + play.wowDepth / w);
    (s < tapeTime ? low : high) = t;
  }
  return (low + high) / 2;
}

// ---- What happens to a recording ----

inline void Invert(std::vector<float>& s) {
  for (auto& v : s) v = -v;
}
inline void Offset(std::vector<float>& s, float dc) {
  for (auto& v : s) v += dc;
}
// A first-order high-pass: a coupling capacitor.
inline void AcCouple(std::vector<float>& s, double rate, double hz) {
  const double a = std::exp(-2 * std::numbers::pi * hz / rate);
  double x1 = 0, y1 = 0;
  for (auto& v : s) {
    const double y = a * (y1 + v - x1);
    x1 = v;
    y1 = y;
    v = static_cast<float>(y);
  }
}
// A second-order low-pass (Butterworth): the tape head and a cheap recorder's amplifier.
inline void LowPass(std::vector<float>& s, double rate, double hz) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double a0 = 1 + alpha;
  const double b0 = (1 - std::cos(w)) / 2 / a0, b1 = (1 - std::cos(w)) / a0, b2 = b0;
  const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (auto& v : s) {
    const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = v, y2 = y1, y1 = y;
    v = static_cast<float>(y);
  }
}
// White noise of this RMS level.
inline void Hiss(std::vector<float>& s, double rms, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, rms);
  for (auto& v : s) v = static_cast<float>(v + noise(random));
}
// Too much gain: the signal flattened at full scale.
inline void Clip(std::vector<float>& s, float gain) {
  for (auto& v : s) v = std::clamp(v * gain, -1.0f, 1.0f);
}

// ---- Other sounds ----

// A voice saying something: vowels on a wavering pitch through three formants, in
// syllables with short pauses.
inline std::vector<float> Voice(double seconds, double rate, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> pick(0, 1);
  const auto count = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(count);
  struct Resonator {
    double a1 = 0, a2 = 0, y1 = 0, y2 = 0, g = 0;
    void Set(double hz, double bandwidth, double rate) {
      const double r = std::exp(-std::numbers::pi * bandwidth / rate);
      a1 = -2 * r * std::cos(2 * std::numbers::pi * hz / rate);
      a2 = r * r;
      g = 1 - r;
    }
    double Run(double x) {
      const double y = g * x - a1 * y1 - a2 * y2;
      y2 = y1, y1 = y;
      return y;
    }
  };
  static constexpr double kVowels[][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}};
  Resonator f[3];
  double phase = 0;
  double syllableEnd = 0;
  bool voiced = false;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    if (t >= syllableEnd) {
      voiced = !voiced;
      syllableEnd = t + (voiced ? 0.15 + 0.2 * pick(random) : 0.04 + 0.08 * pick(random));
      const auto& v = kVowels[random() % 4];
      for (int i = 0; i < 3; ++i) f[i].Set(v[i], 80 + 40 * i, rate);
    }
    const double pitch = 110 + 25 * std::sin(2 * std::numbers::pi * 3 * t);
    phase += pitch / rate;
    double source = 0;
    if (phase >= 1) {
      phase -= 1;
      source = voiced ? 1.0 : 0.0;
    }
    source += voiced ? 0 : 0.02 * (pick(random) - 0.5);  // breath between syllables
    const double y = f[0].Run(source) + 0.7 * f[1].Run(source) + 0.4 * f[2].Run(source);
    out[n] = static_cast<float>(y);
  }
  double peak = 1e-9;
  for (const float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  for (auto& v : out) v = static_cast<float>(v * amplitude / peak);
  return out;
}

// The buzz of a ZX81's MIC line while it shows its picture: the frame's sync pulse fifty
// times a second and the lines' short sync pulses between.
inline std::vector<float> VideoBuzz(double seconds, double rate, double amplitude) {
  const auto count = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(count);
  constexpr int kSub = 8;
  for (std::size_t n = 0; n < count; ++n) {
    double sum = 0;
    for (int k = 0; k < kSub; ++k) {
      const double t = (static_cast<double>(n) + (k + 0.5) / kSub) / rate;
      const double frame = std::fmod(t, 0.02);
      const double line = std::fmod(t, 64e-6);
      if (frame < 400e-6) sum += 1;
      else if (line < 5e-6) sum += 0.6;
    }
    out[n] = static_cast<float>(amplitude * sum / kSub);
  }
  return out;
}

// Music: chords of a few notes with their overtones, a new chord every quarter second,
// with a drum's thump and a hi-hat's hiss on the beat.
inline std::vector<float> Music(double seconds, double rate, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  const auto count = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(count);
  std::uniform_real_distribution<double> pick(0, 1);
  double notes[3] = {220, 277, 330};
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double beat = std::fmod(t, 0.25);
    if (n > 0 && beat < 1.0 / rate) {
      for (auto& note : notes) note = 110 * std::pow(2.0, std::floor(pick(random) * 36) / 12);
    }
    double v = 0;
    for (const double note : notes)
      for (int h = 1; h <= 6; ++h) v += std::sin(2 * std::numbers::pi * note * h * t) / h;
    v *= 0.15;
    v += 0.5 * std::exp(-beat * 30) * std::sin(2 * std::numbers::pi * 60 * beat);
    v += std::exp(-beat * 80) * 0.3 * (pick(random) - 0.5);
    out[n] = static_cast<float>(v * amplitude);
  }
  return out;
}

inline void Append(std::vector<float>& to, const std::vector<float>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Mono samples as a sound file of this format (SF_FORMAT_...) with channels, the signal on
// channel `on` and other on the rest.
inline bool WriteSound(const std::string& path, const std::vector<float>& mono, int rate, int format, int channels = 1,
                       int on = 0, const std::vector<float>* other = nullptr) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> frames(mono.size() * static_cast<std::size_t>(channels));
  for (std::size_t n = 0; n < mono.size(); ++n)
    for (int c = 0; c < channels; ++c)
      frames[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          c == on ? mono[n] : (other && n < other->size() ? (*other)[n] : 0.0f);
  const bool ok = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size())) ==
                  static_cast<sf_count_t>(mono.size());
  return sf_close(file) == 0 && ok;
}

}  // namespace tapesynth
