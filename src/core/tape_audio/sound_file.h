#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/tape_audio/tape_decoder.h"
#include "core/tape_audio/tape_signal.h"

namespace brannoc {

// Recordings are read through libsndfile: WAV of any PCM width, float or 8-bit unsigned,
// FLAC, Ogg and whatever else it knows, any number of channels; they are read in pieces, so
// memory stays flat whatever the recording's length.

// The file names taken for recordings of tapes: .wav and .flac (any case).
bool IsTapeSoundName(std::string_view fileName);

// The programs of the recording at path.
SoundTape ReadTapeSound(const std::string& path, SoundLimits limits = {});
// The same for the recording open as fd, read from its start with pread: the file
// position is left alone, and the file stays open.
SoundTape ReadTapeSoundFrom(int fd, SoundLimits limits = {});
// The same for a recording held in memory (an archive's member).
SoundTape ReadTapeSound(std::span<const std::uint8_t> bytes, SoundLimits limits = {});
// The same for interleaved samples, full scale at ±1.
SoundTape ReadTapeSamples(std::span<const float> interleaved, double sampleRate, int channels, SoundLimits limits = {});

}  // namespace brannoc
