#include "core/zx81/program_needs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the image builder's small vocabulary

std::uint16_t ELine(const std::vector<std::uint8_t>& image) { return static_cast<std::uint16_t>(image[11] | image[12] << 8); }

void SetELine(std::vector<std::uint8_t>& image, std::size_t offset) {
  const auto address = static_cast<std::uint16_t>(kImageBase + offset);
  image[11] = static_cast<std::uint8_t>(address & 0xFF);
  image[12] = static_cast<std::uint8_t>(address >> 8);
}

// A program of one line, 10 REM and blanks, whose E_LINE is eLine.
std::vector<std::uint8_t> EndingAt(std::uint32_t eLine) {
  PImage p;
  // The system variables, the line's number, length, REM and NEWLINE, the collapsed
  // display and the variables' end marker.
  const std::size_t around = kProgramOffset + 6 + 25 + 1;
  p.lines = {{10, Concat({{kZxRem}, std::vector<std::uint8_t>(eLine - kImageBase - around, 0x00)})}};
  return p.Build();
}

// The image with bytes put between its variables' end marker and E_LINE, and variables
// before the marker.
std::vector<std::uint8_t> WithVariables(const std::vector<std::uint8_t>& variables, std::size_t hidden) {
  PImage p;
  p.lines = {{10, Concat({{0xF5, kZxQuote}, Zx("HI"), {kZxQuote}})}};
  std::vector<std::uint8_t> image = p.Build();
  image.insert(image.end() - 1, variables.begin(), variables.end());
  image.insert(image.end(), hidden, 0xC9);
  SetELine(image, image.size());
  return image;
}

std::vector<std::uint8_t> OfLines(std::vector<BasicLine> lines, std::vector<std::uint8_t> display = {}) {
  PImage p;
  p.lines = std::move(lines);
  if (!display.empty()) p.display = std::move(display);
  return p.Build();
}

TEST(ProgramNeeds, MemoryByWhereTheImageEndsAndCodeWhereBasicShouldBe) {
  const std::vector<std::uint8_t> plainText = Concat({{kZxRem}, Zx("BY A. N. OTHER (C) 1982")});
  // Keywords, inverse video and graphics can all be typed into a REM.
  const std::vector<std::uint8_t> typedRem = Concat({{kZxRem, 0xF5, 0xEF, 0x26 | 0x80, kZxGraphic, 0x40, 0xC0}});
  // LD HL,0x4000; LD A,B; RET: 0x78 is no character and no keyword.
  const std::vector<std::uint8_t> codeRem = {kZxRem, 0x21, 0x00, 0x40, 0x78, 0xC9};
  // A string variable A$ of two bytes, the first 0x80 as the end marker is: the walk
  // steps over it.
  const std::vector<std::uint8_t> stringA = {0x46, 0x02, 0x00, 0x80, 0x26};
  const struct {
    const char* what;
    std::vector<std::uint8_t> image;
    MemoryNeed memory;
    bool code;
  } cases[] = {
      {"plain BASIC", OfLines({{10, plainText}}), MemoryNeed::k1K, false},
      {"a REM of what keys type", OfLines({{10, typedRem}, {20, plainText}}), MemoryNeed::k1K, false},
      {"a REM holding code", OfLines({{1, codeRem}, {10, plainText}}), MemoryNeed::k1K, true},
      {"a line past 16383", OfLines({{10, plainText}, {0x4000, plainText}}), MemoryNeed::k1K, true},
      {"more than a full display", OfLines({{10, plainText}}, Concat({FullDisplay(), {0xC9, 0x76}})),
       MemoryNeed::k1K, true},
      {"a full display", OfLines({{10, plainText}}, FullDisplay()), MemoryNeed::k1K, false},
      {"7 bytes past the variables", WithVariables(stringA, 7), MemoryNeed::k1K, false},
      {"8 bytes past the variables", WithVariables(stringA, 8), MemoryNeed::k1K, true},
      {"1K and the room above it", EndingAt(0x4400 - kRoomAboveProgram), MemoryNeed::k1K, false},
      {"a byte more", EndingAt(0x4400 - kRoomAboveProgram + 1), MemoryNeed::k2K, false},
      {"2K and the room above it", EndingAt(0x4800 - kRoomAboveProgram), MemoryNeed::k2K, false},
      {"a byte more than 2K", EndingAt(0x4800 - kRoomAboveProgram + 1), MemoryNeed::k16K, false},
      {"16K and the room above it", EndingAt(0x8000 - kRoomAboveProgram), MemoryNeed::k16K, false},
      {"a byte more than 16K", EndingAt(0x8000 - kRoomAboveProgram + 1), MemoryNeed::kMore, false},
      {"no E_LINE", std::vector<std::uint8_t>(12, 0), MemoryNeed::kUnknown, false},
  };
  for (const auto& c : cases) {
    const ProgramNeeds needs = ImageNeeds(c.image);
    EXPECT_EQ(needs.memory, c.memory) << c.what << ": E_LINE " << ELine(c.image);
    EXPECT_EQ(needs.machineCode, c.code) << c.what;
    EXPECT_FALSE(needs.hiRes) << c.what;
  }
}

std::vector<std::uint8_t> Corpus(const std::string& name) {
  std::ifstream in(std::string(BRANNOC_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Programs whose bytes were read by hand (their system variables, their lines and where
// their code lies).
TEST(ProgramNeeds, CorpusProgramsAsReadByHand) {
  const struct {
    const char* file;
    MemoryNeed memory;
    bool code;
  } cases[] = {
      // Four lines of BASIC saved on a 1K machine: E_LINE 0x40D2, a collapsed display.
      {"ikjordan_picozx81/1K/simple.p", MemoryNeed::k1K, false},
      // The same lines saved on a 16K machine: the full display puts E_LINE at 0x43D3, too
      // near the end of 1 KiB for the stack.
      {"ikjordan_picozx81/simple.p", MemoryNeed::k2K, false},
      // A 1K game of BASIC alone: E_LINE 0x4352.
      {"tomwhite_zx81-not-only-30-programs/caves_and_pitfalls.p", MemoryNeed::k1K, false},
      // Written in assembler: the program area begins with Z80 code (a "line" 0x6642).
      {"AdrianPilko_ZX81-1K-Experiments/1K_Tetris.p", MemoryNeed::k1K, true},
      // Line 0 is a REM of 389 bytes of code; E_LINE 0x4EBC.
      {"AdrianPilko_ZX81-1K-Experiments/snake16K.p", MemoryNeed::k16K, true},
      // 12051 bytes between D_FILE and VARS; E_LINE 0x7F14.
      {"charlierobson_biggoil/biggoil.p", MemoryNeed::k16K, true},
      // The variables end at once (0x80 at VARS), 8184 bytes follow up to E_LINE.
      {"chernandezba_zesarux-extras/3DMAZE.P", MemoryNeed::k16K, true},
      // E_LINE 0x9190: a 32K machine's program.
      {"chernandezba_zesarux-extras/FOURIER.P", MemoryNeed::kMore, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> image = Corpus(c.file);
    if (image.empty()) GTEST_SKIP() << "no corpus at " << BRANNOC_CORPUS_DIR;
    const ProgramNeeds needs = ImageNeeds(image);
    EXPECT_EQ(needs.memory, c.memory) << c.file;
    EXPECT_EQ(needs.machineCode, c.code) << c.file;
  }
}

TEST(ProgramNeeds, TextAndFields) {
  const struct {
    ProgramNeeds needs;
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {{MemoryNeed::k16K, true, true}, "16K, hi-res, machine code", {"16K", "yes", "yes"}},
      {{MemoryNeed::k1K, false, false}, "1K", {"1K", "no", "no"}},
      {{MemoryNeed::kMore, true, std::nullopt}, "16K+, machine code", {"16K+", "", "yes"}},
      {{MemoryNeed::kUnknown, false, true}, "unknown memory, hi-res", {"", "yes", "no"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramNeedsText(c.needs), c.text);
    EXPECT_EQ(ProgramNeedsFields(c.needs), c.fields) << c.text;
  }
}

}  // namespace
}  // namespace brannoc
