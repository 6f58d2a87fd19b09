#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/program/screen.h"

namespace brannoc {

// The project's own 8 x 8 drawing of the ZX81's characters. Rows run top to bottom; in each
// row bit 7 is the leftmost pixel and a set bit is ink.
using ZX81Glyph = std::array<std::uint8_t, 8>;

inline constexpr int kGlyphSize = 8;
inline constexpr int kScreenWidth = kScreenColumns * kGlyphSize;   // 256
inline constexpr int kScreenHeight = kScreenRows * kGlyphSize;     // 192

// The glyph of a display code: the block graphics as exact quadrants, the grey ones as
// chequers of single pixels, an inverse-video code as its character with every pixel flipped.
ZX81Glyph GlyphOf(std::uint8_t displayCode);

// The screen as 256 x 192 pixels, row by row, 1 for ink and 0 for paper.
std::vector<std::uint8_t> ScreenPixels(const ZX81Screen& screen);

}  // namespace brannoc
