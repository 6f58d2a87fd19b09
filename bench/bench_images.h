#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends a BASIC line as the ZX81 stores it: number (high byte first), length, statement,
// NEWLINE.
inline void AppendBasicLine(std::vector<std::uint8_t>& image, int number, const std::vector<std::uint8_t>& statement) {
  const std::size_t rest = statement.size() + 1;
  image.insert(image.end(), {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number),
                             static_cast<std::uint8_t>(rest), static_cast<std::uint8_t>(rest >> 8)});
  image.insert(image.end(), statement.begin(), statement.end());
  image.push_back(0x76);
}

// A 16K program as real ones look: a REM line of 8 KiB machine code, 300 lines of BASIC
// with numbers, strings and graphics, a full display file with text and block graphics.
inline std::vector<std::uint8_t> SixteenKProgram() {
  std::vector<std::uint8_t> image(116, 0x00);
  std::vector<std::uint8_t> rem = {0xEA};
  for (int i = 0; i < 8192; ++i) rem.push_back(static_cast<std::uint8_t>((i * 37 + 11) % 256));
  AppendBasicLine(image, 1, rem);
  for (int line = 0; line < 300; ++line) {
    // PRINT AT 10,5;"<graphics and letters>";X*100
    std::vector<std::uint8_t> statement = {0xF5, 0xC1, 0x1D, 0x1C, 0x7E, 0x84, 0x20, 0x00, 0x00, 0x00, 0x1A,
                                           0x21, 0x7E, 0x83, 0x20, 0x00, 0x00, 0x00, 0x19, 0x0B};
    for (int k = 0; k < 16; ++k) statement.push_back(static_cast<std::uint8_t>((line + k) % 64 | (k % 3 == 0 ? 0x80 : 0)));
    statement.insert(statement.end(), {0x0B, 0x19, 0x3D, 0x17, 0x1D, 0x1C, 0x1C, 0x7E, 0x87, 0x48, 0x00, 0x00, 0x00});
    AppendBasicLine(image, 10 + line * 10, statement);
  }
  image[3] = static_cast<std::uint8_t>((0x4009 + image.size()) & 0xFF);
  image[4] = static_cast<std::uint8_t>((0x4009 + image.size()) >> 8);
  image.push_back(0x76);
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 32; ++column) image.push_back(static_cast<std::uint8_t>((row * 32 + column) % 64 | (row % 2 ? 0x80 : 0)));
    image.push_back(0x76);
  }
  image.push_back(0x80);
  return image;
}
