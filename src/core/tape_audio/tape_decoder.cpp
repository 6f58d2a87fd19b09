#include "core/tape_audio/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <numbers>
#include <optional>

#include "core/tape_audio/tape_repair.h"
#include "core/zx81/tape_program.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

// The band kept: around the pulses' frequency (3.3 kHz), wide enough for a speed off by
// a tenth and for the square pulses' shape, narrow enough to drop hum, voice and most hiss.
constexpr double kBandCentreHz = 1.0 / kTapePulseSeconds;
constexpr double kBandQ = 0.8;
// Below this the high-pass takes out hum, rumble and a slowly moving offset.
constexpr double kHumCutHz = 1200;
// The envelope follows a burst's start and end within about a pulse.
constexpr double kEnvelopeSeconds = 90e-6;
// Each moment is judged against the envelope this long before and after it: at least a
// burst and a silence between bits, at any speed.
constexpr double kWindowSeconds = 0.006;
// A burst begins above this share of the way from the window's lowest envelope to its
// highest and ends below the lower one: the gap between keeps ripple from cutting bursts
// in two.
constexpr double kOnShare = 0.5;
constexpr double kOffShare = 0.35;
// Bursts stand this many times above what lies between them, or the window holds none.
constexpr double kContrast = 2.5;
// The noise floor: the level the envelope stays under this share of the time, followed
// over about this long. In a signal that share falls in the silences between bits; in
// hiss alone it is the hiss's own low level, which its peaks stay within kFloorContrast of.
constexpr double kFloorShare = 0.1;
constexpr double kFloorSeconds = 0.05;
constexpr double kFloorContrast = 4.0;
// About -74 dB of full scale: quieter is silence, whatever the thresholds say.
constexpr double kSilence = 2e-4;

constexpr std::size_t kELineOffset = 0x4014 - 0x4009;
constexpr std::size_t kHeaderImageBytes = kELineOffset + 2;
constexpr std::uint8_t kEndMarker = 0x80;
// Problems kept per kind from one recording; the rest are counted.
constexpr std::size_t kKeptProblemsPerKind = 20;

struct Burst {
  double start = 0;
  double end = 0;
  double peak = 0;  // the largest sample in it
  int pulses = 0;
};

struct Bit {
  double time = 0;  // the start of its burst
  double end = 0;   // the end of its burst
  double peak = 0;
  bool value = false;
  bool doubtful = false;
  bool afterPause = false;  // a silence longer than a bit's came before it
};

// Samples to bursts of pulses. The band around the pulses' frequency is kept and its
// envelope taken; each moment is then judged against the envelope's highest and lowest
// values a few bits before and after it (the samples pass through a short delay), so that
// a burst's edges are placed at the same share of its own level whatever came before: the
// first burst after a silence as the others, the ringing a linear-phase filter puts before
// and after an edge left out, and hum, an offset or a slow change of level, which move
// both values, never taken for a burst.
class BurstFinder {
 public:
  explicit BurstFinder(double rate) : rate_(rate) {
    const double centre = std::min(kBandCentreHz, 0.42 * rate);
    const double w = 2 * std::numbers::pi * centre / rate;
    const double alpha = std::sin(w) / (2 * kBandQ);
    const double a0 = 1 + alpha;
    b0_ = alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
    // Hum and its harmonics lie far below the pulses: a fourth-order high-pass takes them
    // out where the band's own slope does not.
    const double wh = 2 * std::numbers::pi * std::min(kHumCutHz, 0.2 * rate) / rate;
    const double ah = std::sin(wh) / std::sqrt(2.0);
    const double h0 = 1 + ah;
    hb0_ = (1 + std::cos(wh)) / 2 / h0;
    ha1_ = -2 * std::cos(wh) / h0;
    ha2_ = (1 - ah) / h0;
    // Below about 20 kHz the envelope is smoothed over at least two samples.
    envA_ = 1 - std::exp(-1 / (rate * std::max(kEnvelopeSeconds, 1.1 / rate)));
    half_ = std::max<std::size_t>(4, static_cast<std::size_t>(rate * kWindowSeconds));
    floorStep_ = 1 / (rate * kFloorSeconds * kFloorShare);
    warmUp_ = static_cast<std::uint64_t>(rate * 2 * kFloorSeconds);
    ring_.assign(2 * half_ + 1, Sample{});
  }

  // count samples, stride apart; first is the frame number of the first.
  template <class Sink>
  void Run(const float* samples, std::size_t count, std::size_t stride, std::uint64_t first, Sink& sink) {
    for (std::size_t i = 0; i < count; ++i) {
      const double raw = samples[i * stride];
      // Clipped to full scale; what is not a number is silence.
      const double x = raw > 1 ? 1 : (raw < -1 ? -1 : (raw == raw ? raw : 0));
      const double hp = high_[0].Run(x, hb0_, ha1_, ha2_);
      const double z = high_[1].Run(hp, hb0_, ha1_, ha2_);
      const double y = b0_ * (z - x2_) - a1_ * y1_ - a2_ * y2_;
      x2_ = x1_;
      x1_ = z;
      y2_ = y1_;
      y1_ = y;
      e1_ += envA_ * (std::fabs(y) - e1_);
      e2_ += envA_ * (e1_ - e2_);
      // A running quantile, moved by steps in proportion to itself so that it follows any
      // level as fast.
      // At the start it is found ten times as fast.
      const double step = first + i < warmUp_ ? 10 * floorStep_ : floorStep_;
      floor_ *= e2_ < floor_ ? 1 - step * (1 - kFloorShare) : 1 + step * kFloorShare;
      floor_ = std::max(floor_, 1e-7);
      Push(first + i, Sample{e2_, y, x, floor_}, sink);
    }
  }

  // The recording ends: the samples still in the delay are judged, and a burst still
  // going ends with them.
  template <class Sink>
  void Finish(std::uint64_t frames, Sink& sink) {
    for (std::size_t i = 0; i < half_; ++i) Push(frames + i, Sample{}, sink);
    if (!in_) return;
    in_ = false;
    sink.OnBurst(Burst{start_, static_cast<double>(frames) / rate_, burstPeak_, pulses_});
  }

 private:
  struct Sample {
    double env = 0;
    double y = 0;
    double x = 0;
    double floor = 0;
  };
  // A second-order high-pass (Butterworth), direct form I.
  struct HighPass {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x, double b0, double a1, double a2) {
      const double y = b0 * (x - 2 * x1 + x2) - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };

  // One more sample in the window; the one at its centre is judged.
  template <class Sink>
  void Push(std::uint64_t frame, const Sample& sample, Sink& sink) {
    const std::size_t size = ring_.size();
    ring_[frame % size] = sample;
    // Highest and lowest envelope in the window, as queues of frames whose values fall
    // (rise) from the front.
    while (!highs_.empty() && ring_[highs_.back() % size].env <= sample.env) highs_.pop_back();
    highs_.push_back(frame);
    while (!lows_.empty() && ring_[lows_.back() % size].env >= sample.env) lows_.pop_back();
    lows_.push_back(frame);
    if (frame < 2 * half_) return;
    const std::uint64_t oldest = frame - 2 * half_;
    while (highs_.front() < oldest) highs_.pop_front();
    while (lows_.front() < oldest) lows_.pop_front();
    Judge(frame - half_, ring_[highs_.front() % size].env, ring_[lows_.front() % size].env, sink);
  }

  template <class Sink>
  void Judge(std::uint64_t frame, double high, double low, Sink& sink) {
    const Sample& s = ring_[frame % ring_.size()];
    // Signal only where the window holds bursts well above what lies between them.
    const bool signal = high > kSilence && high > kContrast * low && high > kFloorContrast * s.floor;
    const double on = low + kOnShare * (high - low);
    const double off = low + kOffShare * (high - low);
    if (!in_) {
      if (signal && s.env > on) {
        in_ = true;
        start_ = Crossing(frame, prevEnv_, s.env, on);
        burstPeak_ = std::fabs(s.x);
        pulses_ = 0;
        positive_ = s.y > 0;
      }
    } else {
      burstPeak_ = std::max(burstPeak_, std::fabs(s.x));
      const double h = 0.3 * s.env;
      if (positive_) {
        if (s.y < -h) positive_ = false;
      } else if (s.y > h) {
        positive_ = true;
        ++pulses_;
      }
      if (!signal || s.env < off) {
        in_ = false;
        sink.OnBurst(Burst{start_, Crossing(frame, prevEnv_, s.env, off), burstPeak_, pulses_});
      }
    }
    prevEnv_ = s.env;
  }

  // When the envelope passed level between the sample before frame and frame.
  double Crossing(std::uint64_t frame, double before, double now, double level) const {
    const double share = now != before ? std::clamp((level - before) / (now - before), 0.0, 1.0) : 1.0;
    return (static_cast<double>(frame) - 1 + share) / rate_;
  }

  double rate_;
  double b0_ = 0, a1_ = 0, a2_ = 0;
  double hb0_ = 0, ha1_ = 0, ha2_ = 0;
  HighPass high_[2];
  double envA_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0, e1_ = 0, e2_ = 0;
  double floor_ = kSilence, floorStep_ = 0;
  std::uint64_t warmUp_ = 0;
  std::size_t half_ = 0;
  std::vector<Sample> ring_;
  std::deque<std::uint64_t> highs_, lows_;
  double prevEnv_ = 0;
  bool in_ = false;
  bool positive_ = false;
  double start_ = 0;
  double burstPeak_ = 0;
  int pulses_ = 0;
};

// What the burst finder makes of clean bits at this sample rate: the lengths it measures
// for 0 and 1 bursts and the silence between, and the pulses it counts in each.
struct BurstShape {
  double zero = kTapeZeroBurstSeconds;
  double one = kTapeOneBurstSeconds;
  double gap = kTapeBitGapSeconds;
  double zeroPulses = kTapeZeroPulses;
  double onePulses = kTapeOnePulses;
};

struct ShapeSink {
  std::vector<Burst> bursts;
  void OnBurst(const Burst& burst) { bursts.push_back(burst); }
};

BurstShape MeasureShape(double rate) {
  std::vector<float> samples;
  double t = 0.02;
  const auto until = [&](double seconds, float value) {
    while (static_cast<double>(samples.size()) / rate < seconds) samples.push_back(value);
  };
  until(t, 0);
  static constexpr bool kBits[] = {false, true, false, true, true, false, false, true};
  for (const bool one : kBits) {
    for (int p = 0; p < (one ? kTapeOnePulses : kTapeZeroPulses); ++p) {
      until(t + kTapePulseHighSeconds, 0.5f);
      until(t + kTapePulseSeconds, -0.5f);
      t += kTapePulseSeconds;
    }
    t += kTapeBitGapSeconds;
    until(t, 0);
  }
  until(t + 0.02, 0);
  BurstFinder finder(rate);
  ShapeSink sink;
  finder.Run(samples.data(), samples.size(), 1, 0, sink);
  BurstShape shape;
  if (sink.bursts.size() != std::size(kBits)) return shape;
  double sums[2] = {0, 0}, pulses[2] = {0, 0}, gaps = 0;
  int counts[2] = {0, 0};
  for (std::size_t i = 0; i < sink.bursts.size(); ++i) {
    const int one = kBits[i] ? 1 : 0;
    sums[one] += sink.bursts[i].end - sink.bursts[i].start;
    pulses[one] += sink.bursts[i].pulses;
    ++counts[one];
    if (i > 0) gaps += sink.bursts[i].start - sink.bursts[i - 1].end;
  }
  shape.zero = sums[0] / counts[0];
  shape.one = sums[1] / counts[1];
  shape.gap = gaps / static_cast<double>(sink.bursts.size() - 1);
  shape.zeroPulses = pulses[0] / counts[0];
  shape.onePulses = pulses[1] / counts[1];
  if (!(shape.one > shape.zero * 1.5) || !(shape.gap > 0)) return BurstShape{};
  return shape;
}

}  // namespace

// What all channels share: the limits, and the problems kept so far.
struct TapeSoundDecoder::Shared {
  SoundLimits limits;
  bool spent = false;
  std::vector<SoundProblem> problems;
  std::vector<std::pair<std::string, std::size_t>> kindCounts;
  std::uint64_t untold = 0;

  void Problem(SoundProblem problem) {
    auto found = std::find_if(kindCounts.begin(), kindCounts.end(),
                              [&](const auto& kind) { return kind.first == problem.kind; });
    if (found == kindCounts.end()) found = kindCounts.insert(kindCounts.end(), {problem.kind, 0});
    if (++found->second > kKeptProblemsPerKind) {
      ++untold;
      return;
    }
    problems.push_back(std::move(problem));
  }

  // Counts a program against the limits; false when it is one too many.
  bool Take(std::size_t bytes) {
    if (spent || limits.programs == 0 || bytes > limits.bytes) {
      spent = true;
      return false;
    }
    --limits.programs;
    limits.bytes -= bytes;
    return true;
  }
};

namespace {

// Bits to programs. Every bit that follows a pause (or a doubtful bit) may be the first of
// a name, so a few readings run side by side, each from its own first bit: a stray pulse
// in the silence before a program starts a reading that soon fails or never ends, while
// the reading from the program's own first bit goes on beside it. No stretch of signal
// passes untold: what no program or problem covers is told when it holds enough whole
// bits to have been a ZX81's.
class ProgramReader {
 public:
  ProgramReader(int channel, std::vector<SoundProgram>& found) : channel_(channel), found_(found) {}

  template <class Shared>
  void OnBit(const Bit& bit, Shared& shared) {
    // Readings that reached E_LINE learn whether the signal stops there.
    for (std::size_t i = 0; i < active_.size();) {
      if (active_[i].complete) {
        Reading done = std::move(active_[i]);
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
        Resolve(std::move(done), bit.afterPause, shared);
        i = 0;
        continue;
      }
      ++i;
    }
    for (std::size_t i = 0; i < active_.size();) {
      if (const char* why = Add(active_[i], bit)) {
        Failed(active_[i], why);
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (bit.afterPause || lastDoubtful_) {
      if (active_.size() == kMaxReadings) active_.erase(active_.begin());
      active_.push_back(Reading{});
      active_.back().program.channel = channel_;
      if (const char* why = Add(active_.back(), bit)) active_.pop_back(), (void)why;
    }
    lastDoubtful_ = bit.doubtful;
    SettlePending(shared);
    if (bit.time >= coveredUntil_) {
      if (uncovered_.bits == 0) uncovered_.start = bit.time;
      uncovered_.end = bit.end;
      ++uncovered_.bits;
      if (bit.doubtful) ++uncovered_.doubtful;
    }
  }

  // Silence, or a sound that is no signal: every reading ends here.
  template <class Shared>
  void OnBreak(Shared& shared) {
    std::vector<Reading> readings = std::move(active_);
    active_.clear();
    for (Reading& reading : readings) {
      if (reading.complete) Resolve(std::move(reading), true, shared);
    }
    const Reading* longest = nullptr;
    for (const Reading& reading : readings) {
      if (reading.complete || !reading.nameDone) continue;
      Failed(reading, "cut short before E_LINE");
      if (!found_.empty() && found_.back().endSeconds > reading.program.startSeconds) continue;
      if (!longest || reading.program.image.size() > longest->program.image.size()) longest = &reading;
    }
    // A program cut off in the middle is told; the readings that noise starts are not.
    if (longest && longest->program.image.size() >= kToldCutBytes) Problem(*longest, "cut short before E_LINE", shared);
    lastDoubtful_ = true;
    SettlePending(shared);
    Cover(std::numeric_limits<double>::infinity(), 0, shared);
  }

  bool HasAnchor() const { return anchored_; }
  double AnchorZero() const { return anchorZero_; }
  double AnchorOne() const { return anchorOne_; }

  // Readings that reached E_LINE but were no program on their own: a copy of the program
  // elsewhere in the recording may make good their doubtful bits.
  std::vector<SoundProgram> TakeSpares() { return std::move(spares_); }

 private:
  static constexpr std::size_t kMaxReadings = 16;
  static constexpr std::size_t kToldCutBytes = 32;
  static constexpr std::size_t kMaxSpares = 32;
  // Whole bits enough for a stretch that gives no program to be told: a program's name and
  // system variables alone are 23 bytes, and hiss or another machine's signal seldom gives
  // eight bytes' worth of bits shaped as a ZX81's.
  static constexpr double kToldWholeBits = 64;

  struct Reading {
    SoundProgram program;
    bool nameDone = false;
    std::size_t imageLength = 0;  // from E_LINE, once read
    bool complete = false;
    std::uint8_t byte = 0;
    int bitsInByte = 0;
    std::uint64_t bits = 0;
    bool lastValue = false;
    double lastTime = 0;
    double nominal = 0;
    double levelSum = 0;
    double zeroSum = 0, oneSum = 0;
    std::uint64_t zeros = 0, ones = 0;
  };

  // What of the current stretch of signal no program or problem covers yet.
  struct Uncovered {
    double start = 0;
    double end = 0;
    std::uint64_t bits = 0, doubtful = 0;
    std::string why;  // what the longest reading that failed in it came to
    std::uint64_t whyBits = 0;
  };

  // One more bit for a reading; why it cannot be a program, or null.
  static const char* Add(Reading& r, const Bit& bit) {
    SoundProgram& p = r.program;
    if (r.bits == 0) p.startSeconds = bit.time;
    else r.nominal += r.lastValue ? kTapeOneBitSeconds : kTapeZeroBitSeconds;
    r.lastValue = bit.value;
    r.lastTime = bit.time;
    p.endSeconds = bit.end;
    ++r.bits;
    r.levelSum += bit.peak;
    const double length = bit.end - bit.time;
    if (bit.doubtful) {
      if (p.doubtfulBits.size() < kTapeMaxDoubtfulTimes) p.doubtfulBits.push_back(bit.time);
      p.doubtfulPlaces.push_back(r.nameDone ? static_cast<std::uint32_t>(p.image.size() * 8 + r.bitsInByte)
                                            : kTapeNameBitPlace);
      ++p.doubtfulBitCount;
      // Past a quarter of all the bits it will have, no program is taken: it is given up.
      const std::size_t all = (p.nameCodes.size() + (r.imageLength ? r.imageLength : kHeaderImageBytes)) * 8;
      if (r.nameDone && p.doubtfulBitCount * 4 > std::max<std::size_t>(all, 256)) return "too many doubtful bits";
    } else if (bit.value) {
      r.oneSum += length, ++r.ones;
    } else {
      r.zeroSum += length, ++r.zeros;
    }
    r.byte = static_cast<std::uint8_t>((r.byte << 1) | (bit.value ? 1 : 0));
    if (++r.bitsInByte < 8) return nullptr;
    r.bitsInByte = 0;
    const std::uint8_t byte = r.byte;
    if (!r.nameDone) {
      // Name codes are below 64; the last has bit 7 set.
      if ((byte & 0x7F) >= 64 || p.nameCodes.size() == kTapeMaxNameLength) return "no name";
      p.nameCodes.push_back(byte);
      r.nameDone = (byte & 0x80) != 0;
      return nullptr;
    }
    p.image.push_back(byte);
    if (p.image.size() == kHeaderImageBytes) {
      const unsigned eLine = p.image[kELineOffset] | (p.image[kELineOffset + 1] << 8);
      if (eLine < kZX81ImageBase + kMinProgramImage) return "E_LINE below the system variables";
      p.eLine = static_cast<std::uint16_t>(eLine);
      r.imageLength = eLine - kZX81ImageBase;
      p.image.reserve(r.imageLength);
    }
    if (r.imageLength != 0 && p.image.size() == r.imageLength) r.complete = true;
    return nullptr;
  }

  static std::string Describe(const Reading& r) {
    const SoundProgram& p = r.program;
    std::string detail = r.nameDone ? ZX81NameText(p.nameCodes) : std::string();
    if (!r.nameDone) return "no name";
    if (detail.empty()) detail = "no name";
    detail += ", " + std::to_string(p.image.size());
    if (r.imageLength != 0) detail += " of " + std::to_string(r.imageLength);
    detail += " bytes";
    if (p.doubtfulBitCount > 0) detail += ", " + std::to_string(p.doubtfulBitCount) + " doubtful bits";
    return detail;
  }

  // A reading that failed: the longest tells why its stretch gave no program.
  void Failed(const Reading& r, const char* why) {
    if (!r.nameDone || r.bits <= uncovered_.whyBits || r.program.startSeconds < uncovered_.start) return;
    uncovered_.whyBits = r.bits;
    uncovered_.why = "the longest reading: " + Describe(r) + ": " + why;
  }

  template <class Shared>
  void Problem(const Reading& r, std::string kind, Shared& shared) {
    Cover(r.program.startSeconds, r.program.endSeconds, shared);
    shared.Problem(SoundProblem{r.program.startSeconds, r.program.endSeconds, std::move(kind), Describe(r)});
  }

  // A program or a problem covers from start to end: the signal before it that nothing
  // covered is told, if it holds enough whole bits.
  template <class Shared>
  void Cover(double start, double end, Shared& shared) {
    Uncovered& u = uncovered_;
    // Past the limits the rest of the recording is left, not told.
    if (u.bits > 0 && u.start < start && !shared.spent) {
      // The share of the stretch's bits that lie before start.
      const double share = start >= u.end || u.end <= u.start ? 1.0 : (start - u.start) / (u.end - u.start);
      if (share * static_cast<double>(u.bits - u.doubtful) >= kToldWholeBits) {
        std::string detail = std::to_string(u.bits) + " bits, " + std::to_string(u.doubtful) + " doubtful; ";
        detail += u.why.empty() ? "no name read" : u.why;
        shared.Problem(SoundProblem{u.start, std::min(start, u.end), "a signal that gives no program", std::move(detail)});
      }
    }
    u = Uncovered{};
    coveredUntil_ = std::max(coveredUntil_, end);
  }

  // A reading that reached E_LINE; paused says the signal stopped right after.
  template <class Shared>
  void Resolve(Reading r, bool paused, Shared& shared) {
    SoundProgram& p = r.program;
    p.eLineOk = true;
    p.endMarkerOk = p.image.back() == kEndMarker;
    p.endsAtELine = paused;
    p.name = ZX81NameText(p.nameCodes);
    const double span = r.lastTime - p.startSeconds;
    p.speed = span > 0 ? r.nominal / span : 1;
    p.level = r.levelSum / static_cast<double>(r.bits);
    if (!p.endMarkerOk && !paused) {
      if (p.doubtfulBitCount * 4 <= r.bits) Problem(r, "no end of the variables at E_LINE, and the signal goes on", shared);
      Spare(std::move(p));
      return;
    }
    if (p.doubtfulBitCount * 4 > r.bits) {
      Problem(r, "too many doubtful bits", shared);
      Spare(std::move(p));
      return;
    }
    if (r.zeros > 0 && r.ones > 0) {
      anchored_ = true;
      anchorZero_ = r.zeroSum / static_cast<double>(r.zeros);
      anchorOne_ = r.oneSum / static_cast<double>(r.ones);
    }
    // A program whose signal goes on past it waits while a reading that began before its
    // end is still going: that one may be the real program, and this one a misreading of it.
    if (!paused && Overlapped(p)) {
      if (!pending_ || p.doubtfulBitCount < pending_->doubtfulBitCount) pending_ = std::move(p);
      return;
    }
    Accept(std::move(p), shared);
  }

  // Only a reading with doubtful bits can be made good by a copy.
  void Spare(SoundProgram p) {
    if (p.doubtfulBitCount == 0) return;
    if (spares_.size() == kMaxSpares) spares_.erase(spares_.begin());
    spares_.push_back(std::move(p));
  }

  bool Overlapped(const SoundProgram& p) const {
    return std::any_of(active_.begin(), active_.end(),
                       [&](const Reading& other) { return other.program.startSeconds < p.endSeconds; });
  }

  template <class Shared>
  void SettlePending(Shared& shared) {
    if (pending_ && !Overlapped(*pending_)) {
      SoundProgram p = std::move(*pending_);
      pending_.reset();
      Accept(std::move(p), shared);
    }
  }

  template <class Shared>
  void Accept(SoundProgram p, Shared& shared) {
    // Readings that began inside the program are parts of it.
    std::erase_if(active_, [&](const Reading& other) { return other.program.startSeconds < p.endSeconds; });
    if (pending_ && pending_->startSeconds < p.endSeconds && p.startSeconds < pending_->endSeconds) pending_.reset();
    if (!found_.empty() && found_.back().channel == p.channel && found_.back().endSeconds > p.startSeconds) return;
    if (!shared.Take(p.image.size())) return;
    Cover(p.startSeconds, p.endSeconds, shared);
    found_.push_back(std::move(p));
  }

  int channel_;
  std::vector<SoundProgram>& found_;
  std::vector<Reading> active_;
  std::optional<SoundProgram> pending_;
  std::vector<SoundProgram> spares_;
  bool lastDoubtful_ = true;
  Uncovered uncovered_;
  double coveredUntil_ = 0;

  bool anchored_ = false;
  double anchorZero_ = 0, anchorOne_ = 0;
};

}  // namespace

// Bursts to bits, and bits to programs, for one channel.
//
// A burst is read on its own when it looks whole: its length (and, where the rate allows,
// its count of pulses) that of a 0 or a 1, with a bit's silence before and after it.
// Bursts that do not (cut by a dropout, split in two, lost, or spoilt by noise) are held
// until the next whole one: the time between the whole bursts on either side is then
// filled with the run of 0 and 1 bits whose length fits it, the order chosen by where the
// remnants of sound lie. Such bits are doubtful: their values are the best guess.
struct TapeSoundDecoder::Channel {
  Channel(int index, double rate, const BurstShape& shape, Shared& shared, std::vector<SoundProgram>& found)
      : finder(rate), shape(shape), shared(shared), reader(index, found), countPulses(rate >= 20000) {
    Restart();
  }

  // The lengths expected at the start of a stretch: those of the last program read, else
  // the published ones.
  void Restart() {
    zero = shape.zero;
    one = shape.one;
    gap = shape.gap;
    if (reader.HasAnchor()) {
      zero = reader.AnchorZero();
      one = reader.AnchorOne();
    }
  }

  // Silence, or a sound that is no signal: what is held is read as it stands.
  void Break() {
    EmitProvisional();
    for (std::size_t i = 0; i < held.size(); ++i) {
      const Burst& b = held[i];
      const double before = i > 0 ? b.start - held[i - 1].end : (last ? b.start - last->end : gap);
      const double after = i + 1 < held.size() ? held[i + 1].start - b.end : gap;
      const Verdict v = Judge(b);
      Emit(b.start, b.end, b.peak, v.value, !(v.whole && NormalPause(before) && NormalPause(after)));
      last = b;
    }
    held.clear();
    reader.OnBreak(shared);
    last.reset();
    afterPause = true;
    Restart();
  }

  void OnBurst(const Burst& burst) {
    const double length = burst.end - burst.start;
    const Burst* previous = !held.empty() ? &held.back() : (last ? &*last : nullptr);
    if (previous && burst.start - previous->end > 3 * (0.5 * (zero + one) + gap)) Break();
    // Far longer than any bit: a voice, music, a tone.
    if (length > one + 2 * (one - zero)) {
      if (!held.empty() || last) Break();
      return;
    }
    // Far shorter than a 0: a click, or what a dropout left of a burst.
    if (length < 0.3 * zero) return;
    held.push_back(burst);
    if (held.size() < 2) return;
    // The burst before this one now has both neighbours.
    const std::size_t i = held.size() - 2;
    const Burst& b = held[i];
    const double before = i > 0 ? b.start - held[i - 1].end : (last ? b.start - last->end : gap);
    const double after = held[i + 1].start - b.end;
    const Verdict v = Judge(b);
    if (v.whole && NormalPause(before) && NormalPause(after)) {
      if (i > 0) Fill(b.start, i);
      else EmitProvisional();
      Learn(b, v.value, before);
      provisional = Provisional{b, v.value};
      last = b;
      held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else if (held.size() > kMaxHeld) {
      // Damage too long to fit: the oldest burst is read as it stands.
      EmitProvisional();
      const Burst first = held.front();
      Emit(first.start, first.end, first.peak, Judge(first).value, true);
      last = first;
      held.erase(held.begin());
    }
  }

 private:
  static constexpr std::size_t kMaxHeld = 8;
  static constexpr int kMaxFilledBits = 9;

  // The last whole burst is only read once the next whole one has come: if what came
  // between was damage, the burst may be a remnant itself (a 1 cut to a 0's length by a
  // dropout as long as a bit's silence), and it is read with the damage.
  struct Provisional {
    Burst burst;
    bool value = false;
  };

  void EmitProvisional() {
    if (!provisional) return;
    Emit(provisional->burst.start, provisional->burst.end, provisional->burst.peak, provisional->value, false);
    provisional.reset();
  }

  struct Verdict {
    bool value = false;
    bool whole = false;  // it looks like an undamaged 0 or 1
  };

  // A burst's value by its length and its count of pulses.
  Verdict Judge(const Burst& b) const {
    const double position = (b.end - b.start - zero) / (one - zero);  // 0 for a 0 burst, 1 for a 1
    double score = position - 0.5;
    bool whole = std::fabs(score) > 0.25 && position > -0.25 && position < 1.3;
    if (countPulses) {
      const double byCount =
          (b.pulses - 0.5 * (shape.zeroPulses + shape.onePulses)) / (shape.onePulses - shape.zeroPulses);
      // The count is the burst's own pulses, give or take the one an edge may cut.
      const int expected = score > 0 ? kTapeOnePulses : kTapeZeroPulses;
      if ((byCount > 0) != (score > 0) || std::abs(b.pulses - expected) > 1) whole = false;
      score += byCount;
    }
    return Verdict{score > 0, whole};
  }

  bool NormalPause(double pause) const { return pause > 0.7 * gap && pause < 1.4 * gap; }

  // Speed and wow move the lengths: follow them, within what a tape can do.
  void Learn(const Burst& b, bool value, double before) {
    const double length = b.end - b.start;
    if (value) one += 0.08 * (length - one);
    else zero += 0.08 * (length - zero);
    if (last) gap += 0.05 * (before - gap);
    zero = std::clamp(zero, 0.6 * shape.zero, 1.6 * shape.zero);
    one = std::clamp(one, std::max(0.6 * shape.one, 1.4 * zero), 1.6 * shape.one);
    gap = std::clamp(gap, 0.6 * shape.gap, 1.6 * shape.gap);
  }

  void Emit(double start, double end, double peak, bool value, bool doubtful) {
    reader.OnBit(Bit{start, end, peak, value, doubtful, afterPause}, shared);
    afterPause = false;
  }

  // The bits up to to (where the whole burst after them starts), in place of the first
  // count held bursts and the provisional one before them: of the runs of bits whose
  // length fits, the one whose bursts best explain the sound that is there. A dropout takes
  // sound away and does not add it, so sound where no burst should be weighs most; then a
  // remnant's edge inside a burst (where a dropout must have begun or ended); then the
  // bursts' time with no sound. The provisional burst's bit stays sure where the run agrees
  // with it; every other bit is doubtful.
  void Fill(double to, std::size_t count) {
    std::vector<Burst> sound;
    if (provisional) sound.push_back(provisional->burst);
    sound.insert(sound.end(), held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
    const double from = provisional ? provisional->burst.start : (last ? last->end + gap : held[0].start);
    const double span = to - from;
    const double zeroBit = zero + gap, oneBit = one + gap;
    const double edge = 0.2 * zero;
    double total = 0, peak = 0;
    for (const Burst& r : sound) total += r.end - r.start, peak = std::max(peak, r.peak);
    struct Run {
      int bits = 0, mask = 0;
      double scale = 1;
    };
    const auto valueOf = [](const Run& run, int k) { return ((run.mask >> (run.bits - 1 - k)) & 1) != 0; };
    std::optional<Run> best;
    double bestScore = 0;
    const int fewest = std::max(1, static_cast<int>(std::floor(span / (1.1 * oneBit))));
    const int most = std::min(kMaxFilledBits, static_cast<int>(std::ceil(span / (0.9 * zeroBit))));
    for (int bits = fewest; bits <= most; ++bits) {
      for (int mask = 0; mask < (1 << bits); ++mask) {
        Run run{bits, mask, 1};
        double length = 0;
        for (int k = 0; k < bits; ++k) length += valueOf(run, k) ? oneBit : zeroBit;
        if (std::fabs(length - span) > 0.3 * zeroBit + 0.05 * span) continue;
        run.scale = span / length;
        double covered = 0, missing = 0, edges = 0, at = from;
        for (int k = 0; k < bits; ++k) {
          const bool value = valueOf(run, k);
          const double end = at + run.scale * (value ? one : zero);
          double here = 0;
          for (const Burst& r : sound) {
            here += std::max(0.0, std::min(end, r.end) - std::max(at, r.start));
            if (r.start > at + edge && r.start < end) ++edges;
            if (r.end > at && r.end < end - edge) ++edges;
          }
          covered += here;
          missing += end - at - here;
          at += run.scale * (value ? oneBit : zeroBit);
        }
        const double score = 4 * (total - covered) / zeroBit + edges + missing / zeroBit + 4 * std::fabs(length - span) / zeroBit;
        if (!best || score < bestScore) best = run, bestScore = score;
      }
    }
    const std::optional<Provisional> first = provisional;
    provisional.reset();
    if (!best) {
      // Nothing fits: the provisional burst as it stands, then as many bits as the time
      // holds, each a guess.
      double at = from;
      if (first) {
        Emit(first->burst.start, first->burst.end, first->burst.peak, first->value, false);
        at = first->burst.end + gap;
      }
      const double rest = to - at;
      const int bits = std::max(1, static_cast<int>(std::lround(rest / (0.5 * (zeroBit + oneBit)))));
      for (int k = 0; k < bits; ++k) {
        const double start = at + k * rest / bits;
        Emit(start, start + zero, peak, false, true);
      }
      return;
    }
    double at = from;
    for (int k = 0; k < best->bits; ++k) {
      const bool value = valueOf(*best, k);
      const bool sure = k == 0 && first && first->value == value;
      Emit(at, at + best->scale * (value ? one : zero), sure ? first->burst.peak : peak, value, !sure);
      at += best->scale * (value ? oneBit : zeroBit);
    }
  }

 public:
  BurstFinder finder;
  BurstShape shape;
  Shared& shared;
  ProgramReader reader;
  bool countPulses;
  double zero = 0, one = 0, gap = 0;
  std::vector<Burst> held;    // since the last whole burst
  std::optional<Burst> last;  // the last burst read
  std::optional<Provisional> provisional;
  bool afterPause = true;
};

TapeSoundDecoder::TapeSoundDecoder(double sampleRate, int channels, SoundLimits limits)
    : shared_(std::make_unique<Shared>()), channelCount_(std::clamp(channels, 1, 64)) {
  shared_->limits = limits;
  // The filters are made for rates a recording can have; others are brought within them.
  if (!(sampleRate >= 4000)) sampleRate = 4000;
  if (sampleRate > 768000) sampleRate = 768000;
  const BurstShape shape = MeasureShape(sampleRate);
  found_.resize(static_cast<std::size_t>(channelCount_));
  for (int c = 0; c < channelCount_; ++c)
    channels_.push_back(std::make_unique<Channel>(c, sampleRate, shape, *shared_, found_[static_cast<std::size_t>(c)]));
  sampleRate_ = sampleRate;
}

TapeSoundDecoder::~TapeSoundDecoder() = default;

bool TapeSoundDecoder::Wanted() const { return !shared_->spent; }

void TapeSoundDecoder::Feed(std::span<const float> interleaved) {
  if (shared_->spent) return;
  const auto stride = static_cast<std::size_t>(channelCount_);
  const std::size_t frames = interleaved.size() / stride;
  for (std::size_t c = 0; c < stride; ++c) channels_[c]->finder.Run(interleaved.data() + c, frames, stride, frames_, *channels_[c]);
  frames_ += frames;
}

SoundTape TapeSoundDecoder::Finish() {
  SoundTape tape;
  tape.sampleRate = sampleRate_;
  tape.channels = channelCount_;
  tape.seconds = sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0;
  for (auto& channel : channels_) {
    channel->finder.Finish(frames_, *channel);
    channel->Break();
  }
  // A program heard on more than one channel is kept once: from the channel that read it
  // with the fewest doubts.
  std::vector<SoundProgram> all;
  for (auto& programs : found_)
    for (auto& program : programs) all.push_back(std::move(program));
  std::stable_sort(all.begin(), all.end(), [](const SoundProgram& a, const SoundProgram& b) {
    return a.doubtfulBitCount < b.doubtfulBitCount;
  });
  const auto overlaps = [](double aStart, double aEnd, double bStart, double bEnd) {
    return aStart < bEnd && bStart < aEnd;
  };
  for (SoundProgram& program : all) {
    const bool heard = std::any_of(tape.programs.begin(), tape.programs.end(), [&](const SoundProgram& kept) {
      return overlaps(kept.startSeconds, kept.endSeconds, program.startSeconds, program.endSeconds);
    });
    if (!heard) tape.programs.push_back(std::move(program));
  }
  std::sort(tape.programs.begin(), tape.programs.end(),
            [](const SoundProgram& a, const SoundProgram& b) { return a.startSeconds < b.startSeconds; });
  for (SoundProgram& program : tape.programs) MarkUnsureBytes(program);
  // What another channel read whole is no problem.
  for (SoundProblem& problem : shared_->problems) {
    const bool covered = channelCount_ > 1 && std::any_of(tape.programs.begin(), tape.programs.end(), [&](const SoundProgram& kept) {
      return overlaps(kept.startSeconds, kept.endSeconds, problem.startSeconds, problem.endSeconds);
    });
    if (!covered) tape.problems.push_back(std::move(problem));
  }
  std::vector<SoundProgram> spares;
  for (auto& channel : channels_)
    for (SoundProgram& spare : channel->reader.TakeSpares()) spares.push_back(std::move(spare));
  RepairCopies(tape.programs, std::move(spares), tape.problems);
  std::stable_sort(tape.problems.begin(), tape.problems.end(),
                   [](const SoundProblem& a, const SoundProblem& b) { return a.startSeconds < b.startSeconds; });
  tape.untoldProblems = shared_->untold;
  tape.budgetSpent = shared_->spent;
  return tape;
}

std::string SoundTimeText(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  const auto tenths = static_cast<std::uint64_t>(std::llround(seconds * 10));
  const std::uint64_t hours = tenths / 36000;
  const std::uint64_t minutes = tenths / 600 % 60;
  const std::uint64_t rest = tenths % 600;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(rest / 10),
                  static_cast<unsigned long long>(rest % 10));
  else
    std::snprintf(text, sizeof text, "%02llu:%02llu.%llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(rest / 10), static_cast<unsigned long long>(rest % 10));
  return text;
}

std::string SoundProblemText(const SoundProblem& problem) {
  std::string text = SoundTimeText(problem.startSeconds) + " to " + SoundTimeText(problem.endSeconds) + ": " + problem.kind;
  if (!problem.detail.empty()) text += " (" + problem.detail + ")";
  return text;
}

}  // namespace brannoc
