#include "core/program/zx81_font.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

// Ink in each quadrant of a glyph: all of it, none of it, or a mix.
enum class Fill { kPaper, kInk, kMixed };

Fill QuadrantFill(const ZX81Glyph& glyph, int top, int left) {
  int ink = 0;
  for (int y = top; y < top + 4; ++y) {
    for (int x = left; x < left + 4; ++x) ink += (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
  }
  return ink == 0 ? Fill::kPaper : ink == 16 ? Fill::kInk : Fill::kMixed;
}

// The 16 quadrant graphics as the manual's character set draws them: which of top left,
// top right, bottom left, bottom right are black.
TEST(GlyphOf, BlockGraphicsAreExactQuadrants) {
  const struct {
    std::uint8_t code;
    const char* quadrants;  // TL TR BL BR, "#" for ink
  } cases[] = {{0x00, "...."}, {0x01, "#..."}, {0x02, ".#.."}, {0x03, "##.."}, {0x04, "..#."}, {0x05, "#.#."},
               {0x06, ".##."}, {0x07, "###."}, {0x80, "####"}, {0x81, ".###"}, {0x82, "#.##"}, {0x83, "..##"},
               {0x84, "##.#"}, {0x85, ".#.#"}, {0x86, "#..#"}, {0x87, "...#"}};
  for (const auto& c : cases) {
    const ZX81Glyph glyph = GlyphOf(c.code);
    const Fill fills[] = {QuadrantFill(glyph, 0, 0), QuadrantFill(glyph, 0, 4), QuadrantFill(glyph, 4, 0),
                          QuadrantFill(glyph, 4, 4)};
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(fills[q], c.quadrants[q] == '#' ? Fill::kInk : Fill::kPaper) << int{c.code} << " quadrant " << q;
    }
  }
}

// The grey graphics: a chequer of single pixels in the grey halves (each row alternates,
// each row the complement of the one above), paper (inverted: ink) in the other half.
TEST(GlyphOf, GreyGraphicsAreChequers) {
  const struct {
    std::uint8_t code;
    bool greyTop, greyBottom, inverse;
  } cases[] = {{0x08, true, true, false}, {0x09, false, true, false}, {0x0A, true, false, false},
               {0x88, true, true, true},  {0x89, false, true, true},  {0x8A, true, false, true}};
  for (const auto& c : cases) {
    const ZX81Glyph glyph = GlyphOf(c.code);
    for (std::size_t y = 0; y < 8; ++y) {
      const bool grey = y < 4 ? c.greyTop : c.greyBottom;
      if (!grey) {
        EXPECT_EQ(glyph[y], c.inverse ? 0xFF : 0x00) << int{c.code} << " row " << y;
        continue;
      }
      EXPECT_TRUE(glyph[y] == 0xAA || glyph[y] == 0x55) << int{c.code} << " row " << y;
      if (y % 4 != 0) {
        EXPECT_EQ(glyph[y], static_cast<std::uint8_t>(~glyph[y - 1])) << int{c.code} << " row " << y;
      }
    }
  }
}

TEST(GlyphOf, CharactersAreDistinctAndInverseVideoFlipsEveryPixel) {
  std::set<ZX81Glyph> seen;
  for (int code = 0; code < 64; ++code) {
    const ZX81Glyph glyph = GlyphOf(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " looks like another";
    if (code > 0) {
      EXPECT_NE(glyph, ZX81Glyph{}) << "code " << code << " is blank";
    }
    const ZX81Glyph inverse = GlyphOf(static_cast<std::uint8_t>(code | 0x80));
    for (std::size_t row = 0; row < 8; ++row) {
      EXPECT_EQ(inverse[row], static_cast<std::uint8_t>(~glyph[row])) << "code " << code << " row " << row;
    }
  }
}

TEST(ScreenPixels, EachCellHoldsItsGlyph) {
  testing::PImage image;
  std::vector<std::vector<std::uint8_t>> rows(24);
  rows[0] = {0x26};                                   // A at the top left
  rows[23] = std::vector<std::uint8_t>(32, 0x00);
  rows[23][31] = 0xBF;                                // inverse Z at the bottom right
  rows[11] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x08};    // grey at row 11, column 5
  image.display = testing::FullDisplay(rows);
  const ScreenReading reading = ReadScreen(image.Build());
  ASSERT_TRUE(reading.screen);
  const std::vector<std::uint8_t> pixels = ScreenPixels(*reading.screen);
  ASSERT_EQ(pixels.size(), 256U * 192U);
  const auto cellMatches = [&](int row, int column, std::uint8_t code) {
    const ZX81Glyph glyph = GlyphOf(code);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t pixel = pixels[static_cast<std::size_t>(row * 8 + y) * 256 + static_cast<std::size_t>(column * 8 + x)];
        if (pixel != ((glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(cellMatches(0, 0, 0x26));
  EXPECT_TRUE(cellMatches(23, 31, 0xBF));
  EXPECT_TRUE(cellMatches(11, 5, 0x08));
  EXPECT_TRUE(cellMatches(11, 4, 0x00));
  std::size_t ink = 0;
  for (const std::uint8_t pixel : pixels) ink += pixel;
  std::size_t expectedInk = 0;
  for (const std::uint8_t code : {std::uint8_t{0x26}, std::uint8_t{0xBF}, std::uint8_t{0x08}}) {
    for (const std::uint8_t row : GlyphOf(code)) expectedInk += static_cast<std::size_t>(std::popcount(row));
  }
  EXPECT_EQ(ink, expectedInk);
}

}  // namespace
}  // namespace brannoc
