#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// One program to be written as sound.
struct SoundProgramSource {
  std::vector<std::uint8_t> nameCodes;  // ZX81 codes, the last with bit 7 set (TapeNameCodes)
  std::span<const std::uint8_t> bytes;  // a .P file's bytes: memory from 0x4009 on
  std::string label;                    // names the program in warnings
};

struct TapeSoundFormat {
  int sampleRate = 44100;
  double leadSilence = 5.0;  // before each program, as the ZX81 waits before sending
  double tailSilence = 1.0;  // after the last
  double amplitude = 0.75;   // of the pulses, as a fraction of full scale
};

// The ZX81 codes of a name for a tape: letters (either case), digits and the signs the
// ZX81 has; other characters are left out. The last code has bit 7 set; empty when no
// character is left.
std::vector<std::uint8_t> TapeNameCodes(std::string_view text);

// The samples of programs as a ZX81 SAVE sends them: per program the silence, then the
// name and the bytes up to E_LINE, each bit as 4 or 9 pulses of 150 µs high and 150 µs low
// and 1300 µs of silence. A program whose bytes go past E_LINE is written up to it, with a
// warning; one without a sound E_LINE is left out, with a warning.
class TapeSoundWriter {
 public:
  explicit TapeSoundWriter(TapeSoundFormat format = {});
  // Appends one program's samples to out; false when it was left out.
  bool Append(const SoundProgramSource& program, std::vector<float>& out, std::vector<std::string>& warnings);
  void AppendTail(std::vector<float>& out) const;

 private:
  void Silence(double seconds, std::vector<float>& out);
  void Pulses(int count, std::vector<float>& out);

  TapeSoundFormat format_;
  double time_ = 0;  // where the next sample's time lies, in seconds, exactly
  std::uint64_t written_ = 0;
};

// Writes programs as one mono 16-bit WAV recording at path, through libsndfile, a program
// at a time; the file takes its name only once it is whole. False, with error, when it
// could not be written or no program could be.
bool WriteTapeSound(const std::string& path, std::span<const SoundProgramSource> programs,
                    std::vector<std::string>& warnings, std::string& error, TapeSoundFormat format = {});

}  // namespace brannoc
