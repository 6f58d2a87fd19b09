#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/tape_audio/tape_signal.h"

namespace brannoc {

// What one recording may give at most: past either limit the decoding stops and the
// result says its budget was spent.
struct SoundLimits {
  std::uint64_t programs = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
};

// Reads ZX81 programs out of samples as they come, in pieces of any size, with memory
// that does not grow with the recording's length.
//
// Each channel is read on its own: the band around the pulses' frequency is kept (which
// drops DC, hum, AC coupling's drift and most hiss), the envelope of that band is compared
// with thresholds that follow the pulses' level and the noise floor between them, and
// each burst of pulses above them is a bit: its length, measured against the running
// lengths of the 0 and 1 bursts seen so far, tells which (so the speed and wow are
// followed), and where the sample rate allows, the count of its pulses, which no speed
// error changes, is asked too. A silence between bursts longer than a few bits ends a
// stretch; a shorter one stands for bits lost in it. A stretch is taken for a program from
// the first bit on which a name (codes below 64, the last with bit 7 set) and an E_LINE
// that leaves room for the system variables are read, and counts as one when every byte
// up to E_LINE comes and either the byte before it is the variables' end marker 0x80 or
// the signal stops right there.
class TapeSoundDecoder {
 public:
  TapeSoundDecoder(double sampleRate, int channels, SoundLimits limits = {});
  ~TapeSoundDecoder();
  TapeSoundDecoder(const TapeSoundDecoder&) = delete;
  TapeSoundDecoder& operator=(const TapeSoundDecoder&) = delete;

  // Frames of interleaved samples, full scale at ±1; values outside are clipped.
  void Feed(std::span<const float> interleaved);
  // False once a limit was reached: later samples are ignored.
  bool Wanted() const;
  // Ends the recording (a program still coming is cut short) and gives what was found.
  SoundTape Finish();

 private:
  struct Channel;
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::vector<std::vector<SoundProgram>> found_;  // per channel
  std::vector<std::unique_ptr<Channel>> channels_;
  int channelCount_;
  double sampleRate_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace brannoc
