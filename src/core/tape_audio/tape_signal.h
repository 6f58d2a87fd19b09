#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brannoc {

// The ZX81's tape signal as published: after some seconds of silence, the program's name
// and then its memory from 0x4009 up to E_LINE, each byte most significant bit first with
// no start or stop bits. A 0 bit is 4 pulses, a 1 bit 9; a pulse is about 150 µs high and
// 150 µs low, and every bit ends with about 1300 µs of silence.
inline constexpr double kTapePulseHighSeconds = 150e-6;
inline constexpr double kTapePulseSeconds = 2 * kTapePulseHighSeconds;
inline constexpr int kTapeZeroPulses = 4;
inline constexpr int kTapeOnePulses = 9;
inline constexpr double kTapeBitGapSeconds = 1300e-6;
inline constexpr double kTapeZeroBurstSeconds = kTapeZeroPulses * kTapePulseSeconds;
inline constexpr double kTapeOneBurstSeconds = kTapeOnePulses * kTapePulseSeconds;
inline constexpr double kTapeZeroBitSeconds = kTapeZeroBurstSeconds + kTapeBitGapSeconds;
inline constexpr double kTapeOneBitSeconds = kTapeOneBurstSeconds + kTapeBitGapSeconds;
// The ZX81 waits about five seconds before it sends the name.
inline constexpr double kTapeLeadSilenceSeconds = 5.0;

// A name longer than this is taken for noise: the ZX81 saves what fits on a line or two.
inline constexpr std::size_t kTapeMaxNameLength = 127;
// Doubtful bit times kept per program; the rest are only counted.
inline constexpr std::size_t kTapeMaxDoubtfulTimes = 1000;

// Where a doubtful bit of a name lies: only the image's bits have places.
inline constexpr std::uint32_t kTapeNameBitPlace = 0xFFFFFFFF;

// One reading of a program that, with others of the same name and length, made one
// program: where it lies, how sure it was, and what it gave.
struct SoundCopy {
  double startSeconds = 0;
  double endSeconds = 0;
  std::uint64_t doubtfulBitCount = 0;
  // Offsets in the image of the bytes taken from this copy where another was in doubt.
  std::vector<std::uint32_t> gave;
};

// One program read from a recording.
struct SoundProgram {
  double startSeconds = 0;  // its first pulse
  double endSeconds = 0;    // the end of its last pulse
  std::vector<std::uint8_t> nameCodes;  // as sent: ZX81 codes, the last with bit 7 set
  std::string name;                     // the same as plain text
  std::vector<std::uint8_t> image;      // memory from 0x4009 up to E_LINE: a .P file's bytes
  // When bits that could not be read with confidence begin, in seconds (the first
  // kTapeMaxDoubtfulTimes of them); their guessed values are in the image.
  std::vector<double> doubtfulBits;
  // Where each doubtful bit lies, in the same order as doubtfulBits and for every one of
  // them: its byte's offset in the image times 8 plus its place from the most significant
  // bit, or kTapeNameBitPlace for a bit of the name.
  std::vector<std::uint32_t> doubtfulPlaces;
  std::uint64_t doubtfulBitCount = 0;
  // Offsets in the image of the bytes still in doubt: those with a doubtful bit.
  std::vector<std::uint32_t> unsureBytes;
  // When copies of the program made it, each of them, in the order they start; else empty.
  std::vector<SoundCopy> copies;
  std::uint16_t eLine = 0;
  bool eLineOk = false;      // E_LINE leaves room for the system variables, and every byte up to it came
  bool endMarkerOk = false;  // the byte before E_LINE, the end of the variables, is 0x80
  bool endsAtELine = false;  // the signal stops right after the byte before E_LINE
  double speed = 1;          // the recording's speed against the published timing (1.1: 10% fast)
  double level = 0;          // mean peak of the pulses, as a fraction of full scale
  int channel = 0;           // from 0
};

// A stretch of signal that looked like the start of a program and was not one, or a
// recording that could not be read.
struct SoundProblem {
  double startSeconds = 0;
  double endSeconds = 0;
  std::string kind;    // the same text for problems of one kind ("cut short")
  std::string detail;  // what is known besides: the name, the lengths
};

struct SoundTape {
  std::vector<SoundProgram> programs;  // in the order they start
  std::vector<SoundProblem> problems;  // in the order they start; a few of each kind
  std::uint64_t untoldProblems = 0;    // beyond those
  double seconds = 0;                  // the recording's length
  double sampleRate = 0;
  int channels = 0;
  std::string error;         // the recording could not be read (or not to its end)
  bool budgetSpent = false;  // programs were left once the limits were reached
};

// "03:12.5": minutes and seconds to a tenth; hours in front when there are any.
std::string SoundTimeText(double seconds);
// "NAME at 03:12.5" lines of a problem: "03:12.5 to 03:20.0: cut short (FROGGER, 812 of 4020 bytes)".
std::string SoundProblemText(const SoundProblem& problem);

}  // namespace brannoc
