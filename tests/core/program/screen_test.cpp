#include "core/program/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

using testing::CollapsedDisplay;
using testing::FullDisplay;
using testing::PImage;
using testing::Zx;

using Bytes = std::vector<std::uint8_t>;

PImage WithDisplay(Bytes display) {
  PImage image;
  image.lines = {{10, {0xE3}}};
  image.display = std::move(display);
  return image;
}

// Every display code, 0 to 63 and 128 to 191, spread over the 24 rows of 32.
std::vector<Bytes> AllCodeRows() {
  std::vector<Bytes> rows(24);
  for (int i = 0; i < 24 * 32; ++i) {
    const int n = i % 128;
    rows[static_cast<std::size_t>(i / 32)].push_back(static_cast<std::uint8_t>(n < 64 ? n : n + 64));
  }
  return rows;
}

TEST(ReadScreen, FullDisplayGivesEveryCodeInPlace) {
  const std::vector<Bytes> rows = AllCodeRows();
  const ScreenReading reading = ReadScreen(WithDisplay(FullDisplay(rows)).Build());
  ASSERT_TRUE(reading.screen) << reading.noScreenReason;
  EXPECT_FALSE(reading.screen->collapsed);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      ASSERT_EQ(reading.screen->At(row, column), rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
          << "row " << row << ", column " << column;
    }
  }
}

TEST(ReadScreen, CollapsedDisplayFillsShortRowsWithSpaces) {
  const Bytes hello = Zx("HELLO");
  const Bytes full(32, 0x88);
  const ScreenReading reading = ReadScreen(WithDisplay(CollapsedDisplay({hello, {}, full, {0x80}})).Build());
  ASSERT_TRUE(reading.screen) << reading.noScreenReason;
  EXPECT_TRUE(reading.screen->collapsed);
  for (int column = 0; column < kScreenColumns; ++column) {
    const auto c = static_cast<std::size_t>(column);
    EXPECT_EQ(reading.screen->At(0, column), c < hello.size() ? hello[c] : 0x00) << column;
    EXPECT_EQ(reading.screen->At(1, column), 0x00) << column;
    EXPECT_EQ(reading.screen->At(2, column), 0x88) << column;
    EXPECT_EQ(reading.screen->At(3, column), column == 0 ? 0x80 : 0x00) << column;
    EXPECT_EQ(reading.screen->At(23, column), 0x00) << column;
  }
  // The display of a 1K machine just after NEW: 25 NEWLINEs.
  const ScreenReading empty = ReadScreen(WithDisplay(CollapsedDisplay()).Build());
  ASSERT_TRUE(empty.screen);
  EXPECT_TRUE(empty.screen->collapsed);
  EXPECT_EQ(empty.screen->codes, ZX81Screen{}.codes);
}

struct NoScreenCase {
  const char* name;
  Bytes image;
  std::string reason;
};

TEST(ReadScreen, GivesNoScreenRatherThanAGuess) {
  Bytes cutShort = WithDisplay(FullDisplay()).Build();
  cutShort.resize(cutShort.size() - 40);
  Bytes pastEnd = WithDisplay({}).Build();
  pastEnd.pop_back();  // the variables' end marker; D_FILE now points just past the end
  Bytes inSystemVariables = WithDisplay(FullDisplay()).Build();
  PImage::PutWord(inSystemVariables, 3, 0x4020);
  Bytes longRow = FullDisplay();
  longRow.insert(longRow.begin() + 5, 0x26);
  Bytes tokenInRow = CollapsedDisplay({{0x26, 0xF5}});
  Bytes noNewline = FullDisplay();
  noNewline[0] = 0x00;

  const std::vector<NoScreenCase> cases = {
      {"a display file cut short", cutShort, "the display file is cut short by the end of the file"},
      {"D_FILE just past the end", pastEnd, "the file ends where the display file would begin"},
      {"D_FILE in the system variables", inSystemVariables, "D_FILE points outside the file"},
      {"a row of 33 characters", WithDisplay(longRow).Build(), "row 1 is longer than 32 characters"},
      {"a keyword in a row", WithDisplay(tokenInRow).Build(), "row 1 holds a code that is no character"},
      {"no NEWLINE at D_FILE", WithDisplay(noNewline).Build(), "D_FILE does not point at a NEWLINE"},
      {"an empty file", {}, "D_FILE points outside the file"},
      {"four bytes", {0x00, 0x00, 0x00, 0x7D}, "D_FILE points outside the file"},
  };
  for (const NoScreenCase& c : cases) {
    const ScreenReading reading = ReadScreen(c.image);
    EXPECT_FALSE(reading.screen) << c.name;
    EXPECT_EQ(reading.noScreenReason, c.reason) << c.name;
  }
}

// A display file that ends exactly at the end of the file (no variables after it) is whole.
TEST(ReadScreen, DisplayFileEndingTheFileIsWhole) {
  Bytes image = WithDisplay(FullDisplay({Zx("LAST")})).Build();
  image.pop_back();
  const ScreenReading reading = ReadScreen(image);
  ASSERT_TRUE(reading.screen) << reading.noScreenReason;
  EXPECT_EQ(reading.screen->At(0, 3), Zx("T")[0]);
}

TEST(ScreenRowText, GraphicsAsBlocksAndInverseVideoInEitherForm) {
  const Bytes row = {0x26, 0xA7, 0xA8, 0x00, 0x01, 0x81, 0x08, 0x09, 0x0A, 0x88, 0x89, 0x8A, 0x80, 0x0C, 0x8C, 0x27};
  const ScreenReading reading = ReadScreen(WithDisplay(CollapsedDisplay({row})).Build());
  ASSERT_TRUE(reading.screen);
  const std::string padding(16, ' ');
  EXPECT_EQ(ScreenRowText(*reading.screen, 0, InverseVideo::kEscapeForm),
            "A%B%C ▘▟▒\U0001FB8F\U0001FB8E\U0001FB90\U0001FB91\U0001FB92█£%£B" + padding);
  EXPECT_EQ(ScreenRowText(*reading.screen, 0, InverseVideo::kAnsiReverse),
            "A\x1b[7mBC\x1b[27m ▘▟▒\U0001FB8F\U0001FB8E\U0001FB90\U0001FB91\U0001FB92█£\x1b[7m£\x1b[27mB" + padding);
  // Reverse video that reaches the end of the row is switched off there.
  const ScreenReading lastColumn = ReadScreen(WithDisplay(FullDisplay({Bytes(32, 0xA6)})).Build());
  ASSERT_TRUE(lastColumn.screen);
  EXPECT_EQ(ScreenRowText(*lastColumn.screen, 0, InverseVideo::kAnsiReverse),
            "\x1b[7m" + std::string(32, 'A') + "\x1b[27m");
}

}  // namespace
}  // namespace brannoc
