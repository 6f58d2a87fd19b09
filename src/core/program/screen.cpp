#include "core/program/screen.h"

#include <string_view>

#include "core/program/zx81_characters.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

ScreenReading NoScreen(std::string reason) { return {std::nullopt, std::move(reason)}; }

}  // namespace

ScreenReading ReadScreen(std::span<const std::uint8_t> image) {
  const auto length = static_cast<std::int64_t>(image.size());
  const std::int64_t displayFile = DisplayFileOffset(image);
  if (displayFile == length) return NoScreen("the file ends where the display file would begin");
  if (image.size() > kMaxZX81ImageLength || displayFile < kBasicProgramOffset || displayFile > length) {
    return NoScreen("D_FILE points outside the file");
  }
  auto at = static_cast<std::size_t>(displayFile);
  if (image[at] != kZX81Newline) return NoScreen("D_FILE does not point at a NEWLINE");
  ++at;

  ZX81Screen screen;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0;; ++column) {
      if (at >= image.size()) return NoScreen("the display file is cut short by the end of the file");
      const std::uint8_t code = image[at++];
      if (code == kZX81Newline) {
        if (column < kScreenColumns) screen.collapsed = true;
        break;
      }
      if (column == kScreenColumns) return NoScreen("row " + std::to_string(row + 1) + " is longer than 32 characters");
      if (!IsZX81DisplayCode(code)) {
        return NoScreen("row " + std::to_string(row + 1) + " holds a code that is no character");
      }
      screen.codes[static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column)] = code;
    }
  }
  return {screen, {}};
}

std::string ScreenRowText(const ZX81Screen& screen, int row, InverseVideo inverse) {
  static constexpr std::string_view kReverseOn = "\x1b[7m";
  static constexpr std::string_view kReverseOff = "\x1b[27m";
  std::string text;
  bool reversed = false;
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t code = screen.At(row, column);
    const bool inverseText = IsZX81Inverse(code) && !ZX81UnicodeShowsInversion(code);
    if (inverse == InverseVideo::kEscapeForm) {
      text += inverseText ? ZX81EscapeText(code) : ZX81UnicodeText(code);
      continue;
    }
    if (inverseText != reversed) {
      text += inverseText ? kReverseOn : kReverseOff;
      reversed = inverseText;
    }
    text += ZX81UnicodeText(code);
  }
  if (reversed) text += kReverseOff;
  return text;
}

std::string ScreenText(const ScreenReading& reading, InverseVideo inverse) {
  if (!reading.screen) return "# No screen: " + reading.noScreenReason + ".\n";
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) text += ScreenRowText(*reading.screen, row, inverse) + '\n';
  return text;
}

}  // namespace brannoc
