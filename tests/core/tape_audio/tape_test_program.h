#pragma once

// Programs for tape tests: plausible memory images and ZX81 names.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tapesynth {

using Bytes = std::vector<std::uint8_t>;

// A plausible memory image of length bytes (at least 117): system variables whose E_LINE
// ends the image, the display file and the variables' end marker where a ZX81 keeps them,
// and bytes of a seeded pattern between.
inline Bytes MakeImage(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  Bytes image(length);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  const unsigned eLine = 0x4009 + static_cast<unsigned>(length);
  const unsigned vars = eLine - 1;
  const unsigned dFile = 0x407D + static_cast<unsigned>((length - 117) / 2);
  const auto word = [&](std::size_t at, unsigned value) {
    image[at] = static_cast<std::uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  image[0] = 0;              // VERSN
  word(0x400C - 0x4009, dFile);
  word(0x400E - 0x4009, dFile + 1);
  word(0x4010 - 0x4009, vars);
  word(0x4014 - 0x4009, eLine);
  image[length - 1] = 0x80;  // the variables' end
  return image;
}

// ZX81 codes of upper-case letters and digits; the last with bit 7 set.
inline Bytes NameCodes(const std::string& text) {
  Bytes codes;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') codes.push_back(static_cast<std::uint8_t>(0x26 + (c - 'A')));
    else if (c >= '0' && c <= '9') codes.push_back(static_cast<std::uint8_t>(0x1C + (c - '0')));
    else codes.push_back(0x00);
  }
  codes.back() |= 0x80;
  return codes;
}

}  // namespace tapesynth
