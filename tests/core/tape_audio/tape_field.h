#pragma once

// Recordings as they come from the field: ZX81 programs written by encoders of other
// shapes than Brannoc's own (square pulses, sine bursts, pulses rounded by a recorder's
// head, other lead-ins and gaps), then passed through what a recording meets on its way
// from a cassette to a file: MP3, a sound card's resampler, a linear-phase low-pass, hum,
// dropouts, low sample rates, noise. All of it made here, from the published signal.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tapefield {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<float>;

// How an encoder draws the signal.
enum class Shape {
  kSquare,   // 150 µs high, 150 µs low
  kSine,     // each pulse one period of a sine
  kRounded,  // square pulses through a recorder's head: the edges rounded off
  kUnipolar, // high and nothing, as the ZX81's MIC line
};

struct Encoder {
  Shape shape = Shape::kSquare;
  double pulseSeconds = 300e-6;  // one pulse, high and low
  double gapSeconds = 1300e-6;   // silence after each bit
  double leadSeconds = 2.0;      // silence before each program
  double amplitude = 0.6;
};

struct Program {
  Bytes name;   // ZX81 codes, the last with bit 7 set
  Bytes image;  // from 0x4009 up to E_LINE
};

// Where each program lies in the recording, in seconds.
struct Placement {
  double start = 0;
  double end = 0;
};

// The programs one after another, at rate, as the encoder draws them; then a second of
// silence. Each pulse is drawn from the mean of the signal over every sample's span.
inline Samples Encode(const std::vector<Program>& programs, const Encoder& encoder, double rate,
                      std::vector<Placement>* placements = nullptr) {
  struct Pulse {
    double start;
  };
  std::vector<double> pulseStarts;
  double t = 0;
  for (const Program& program : programs) {
    t += encoder.leadSeconds;
    const double begin = t;
    const auto send = [&](std::uint8_t byte) {
      for (int bit = 7; bit >= 0; --bit) {
        const int pulses = ((byte >> bit) & 1) != 0 ? 9 : 4;
        for (int p = 0; p < pulses; ++p) {
          pulseStarts.push_back(t);
          t += encoder.pulseSeconds;
        }
        t += encoder.gapSeconds;
      }
    };
    for (const std::uint8_t b : program.name) send(b);
    for (const std::uint8_t b : program.image) send(b);
    if (placements) placements->push_back({begin, t});
  }
  t += 1.0;
  Samples out(static_cast<std::size_t>(t * rate) + 1, 0.0f);
  const double period = encoder.pulseSeconds;
  const auto value = [&](double into) {
    switch (encoder.shape) {
      case Shape::kSine:
        return std::sin(2 * std::numbers::pi * into / period);
      case Shape::kUnipolar:
        return into < period / 2 ? 1.0 : 0.0;
      case Shape::kSquare:
      case Shape::kRounded:
        return into < period / 2 ? 1.0 : -1.0;
    }
    return 0.0;
  };
  constexpr int kSub = 8;
  for (const double start : pulseStarts) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto last = static_cast<std::size_t>((start + period) * rate) + 1;
    for (std::size_t n = first; n <= last && n < out.size(); ++n) {
      double sum = 0;
      for (int k = 0; k < kSub; ++k) {
        const double at = (static_cast<double>(n) + (k + 0.5) / kSub) / rate - start;
        if (at >= 0 && at < period) sum += value(at);
      }
      out[n] += static_cast<float>(encoder.amplitude * sum / kSub);
    }
  }
  if (encoder.shape == Shape::kRounded) {
    // A head and amplifier of about 6 kHz: a first-order low-pass twice.
    const double a = std::exp(-2 * std::numbers::pi * 6000 / rate);
    for (int pass = 0; pass < 2; ++pass) {
      double y = 0;
      for (float& v : out) v = static_cast<float>(y = a * y + (1 - a) * v);
    }
  }
  return out;
}

// ---- The channels ----

// A linear-phase low-pass: a windowed-sinc filter of the given length, as MP3 encoders,
// resamplers and editors use, with its ringing before and after every edge.
inline Samples LinearPhaseLowPass(const Samples& in, double rate, double cutoffHz, int taps = 255) {
  std::vector<double> h(static_cast<std::size_t>(taps));
  const double fc = cutoffHz / rate;
  const int mid = taps / 2;
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    const double x = i - mid;
    const double sinc = x == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * x) / (std::numbers::pi * x);
    const double window = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (taps - 1)) +
                          0.08 * std::cos(4 * std::numbers::pi * i / (taps - 1));  // Blackman
    h[static_cast<std::size_t>(i)] = sinc * window;
    sum += h[static_cast<std::size_t>(i)];
  }
  for (double& v : h) v /= sum;
  Samples out(in.size(), 0.0f);
  for (std::size_t n = 0; n < in.size(); ++n) {
    double y = 0;
    for (int i = 0; i < taps; ++i) {
      const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(n) + mid - i;
      if (k >= 0 && k < static_cast<std::ptrdiff_t>(in.size())) y += h[static_cast<std::size_t>(i)] * in[static_cast<std::size_t>(k)];
    }
    out[n] = static_cast<float>(y);
  }
  return out;
}

// A resampler of a sound card or an editor: band-limited to the lower rate's Nyquist
// frequency by a linear-phase filter, then interpolated with a windowed sinc.
inline Samples Resample(const Samples& in, double from, double to) {
  const double cutoff = 0.45 * std::min(from, to);
  const Samples limited = LinearPhaseLowPass(in, from, cutoff, 127);
  const auto count = static_cast<std::size_t>(static_cast<double>(in.size()) * to / from);
  Samples out(count);
  constexpr int kHalf = 16;
  const double fc = cutoff / from;
  for (std::size_t n = 0; n < count; ++n) {
    const double at = static_cast<double>(n) * from / to;
    const auto centre = static_cast<std::ptrdiff_t>(std::floor(at));
    double y = 0, weights = 0;
    for (std::ptrdiff_t k = centre - kHalf + 1; k <= centre + kHalf; ++k) {
      if (k < 0 || k >= static_cast<std::ptrdiff_t>(limited.size())) continue;
      const double x = at - static_cast<double>(k);
      const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(2 * std::numbers::pi * fc * x) / (2 * std::numbers::pi * fc * x);
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kHalf);
      y += limited[static_cast<std::size_t>(k)] * sinc * window;
      weights += sinc * window;
    }
    out[n] = static_cast<float>(weights != 0 ? y / weights : 0);
  }
  return out;
}

// What an MP3 encoder at this bit rate leaves: its low-pass (linear phase) and the noise
// of its quantisation, which follows the signal's level.
inline Samples Mp3Like(const Samples& in, double rate, int kbps, unsigned seed) {
  const double cutoff = kbps <= 64 ? 11000 : kbps <= 128 ? 16000 : 19500;
  Samples out = LinearPhaseLowPass(in, rate, std::min(cutoff, 0.45 * rate));
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 1);
  const double share = kbps <= 64 ? 0.05 : kbps <= 128 ? 0.02 : 0.005;
  // The quantisation noise of each granule (576 samples) follows that granule's level.
  for (std::size_t g = 0; g < out.size(); g += 576) {
    const std::size_t end = std::min(out.size(), g + 576);
    double rms = 0;
    for (std::size_t n = g; n < end; ++n) rms += out[n] * out[n];
    rms = std::sqrt(rms / static_cast<double>(end - g));
    for (std::size_t n = g; n < end; ++n) out[n] = static_cast<float>(out[n] + share * rms * noise(random));
  }
  return out;
}

// Mains hum: 50 Hz and its third harmonic, at this share of the signal's peak.
inline void Hum(Samples& s, double rate, double share, double peak) {
  for (std::size_t n = 0; n < s.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    s[n] = static_cast<float>(s[n] + share * peak * (0.8 * std::sin(2 * std::numbers::pi * 50 * t) +
                                                     0.4 * std::sin(2 * std::numbers::pi * 150 * t + 0.5)));
  }
}

// White noise for this signal-to-noise ratio (dB) against a signal of this RMS level.
inline void Noise(Samples& s, double snrDb, double signalRms, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, signalRms / std::pow(10.0, snrDb / 20));
  for (float& v : s) v = static_cast<float>(v + noise(random));
}

// The tape losing contact: the signal gone (or nearly) for these spans, in seconds.
inline void Dropouts(Samples& s, double rate, const std::vector<std::pair<double, double>>& spans, float left = 0.0f) {
  for (const auto& [start, length] : spans) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto last = std::min(s.size(), static_cast<std::size_t>((start + length) * rate));
    for (std::size_t n = first; n < last; ++n) s[n] *= left;
  }
}

// The RMS level of the signal's bursts: of the samples louder than a tenth of the peak.
inline double BurstRms(const Samples& s) {
  double peak = 0;
  for (const float v : s) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  double sum = 0;
  std::size_t count = 0;
  for (const float v : s) {
    if (std::fabs(v) > 0.1 * peak) {
      sum += v * v;
      ++count;
    }
  }
  return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

inline double Peak(const Samples& s) {
  double peak = 0;
  for (const float v : s) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

}  // namespace tapefield
