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
// Each channel is read on its own. Hum, rumble and offset are filtered out and the band
// around the pulses' frequency kept; its envelope is judged at each moment against the
// highest and lowest envelope a few bits around it, so a burst's edges are found at the
// same share of its own level whatever the filtering, hum or level, and against a running
// noise floor, so hiss alone makes no bursts. A burst that looks whole (the length and
// count of pulses of a 0 or a 1, the silence of a bit before and after) is read on its own,
// its length measured against the running lengths of the 0 and 1 bursts, so the speed and
// wow are followed. Bursts that do not (cut by a dropout, split, lost, spoilt by noise)
// are read together: the time between the whole bursts around them is filled with the run
// of bits that fits it and best explains the sound left, each bit doubtful. A silence
// longer than a few bits ends a stretch. A stretch is taken for a program from the first
// bit on which a name (codes below 64, the last with bit 7 set) and an E_LINE that leaves
// room for the system variables are read, and counts as one when every byte up to E_LINE
// comes and either the byte before it is the variables' end marker 0x80 or the signal
// stops right there.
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
