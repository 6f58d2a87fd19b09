#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brannoc {

inline constexpr int kScreenRows = 24;
inline constexpr int kScreenColumns = 32;

struct ZX81Screen {
  // Display codes, row by row; the places after the end of a short row hold spaces.
  std::array<std::uint8_t, static_cast<std::size_t>(kScreenRows) * kScreenColumns> codes{};
  // At least one row ended before its 32nd character: the collapsed display of a 1K machine.
  bool collapsed = false;

  std::uint8_t At(int row, int column) const {
    return codes[static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column)];
  }
};

struct ScreenReading {
  std::optional<ZX81Screen> screen;
  std::string noScreenReason;  // why there is no screen, when there is none
};

// The display file at D_FILE: a NEWLINE, then 24 rows of up to 32 characters, each ended by
// a NEWLINE. A D_FILE outside the image, a display file cut short by the end of the image
// or a row holding a code that is no character gives no screen.
ScreenReading ReadScreen(std::span<const std::uint8_t> image);

// How a row of text shows inverse-video characters other than the graphics (whose Unicode
// block elements show the inversion themselves).
enum class InverseVideo { kEscapeForm, kAnsiReverse };

// One row of the screen as 32 characters of UTF-8 text: graphics as Unicode block
// elements, inverse-video characters in the escape form ("%A") or in ANSI reverse video.
std::string ScreenRowText(const ZX81Screen& screen, int row, InverseVideo inverse);

// The 24 rows, each ended by a line feed; or, when there is no screen, one comment line
// "# No screen: REASON."
std::string ScreenText(const ScreenReading& reading, InverseVideo inverse);

}  // namespace brannoc
