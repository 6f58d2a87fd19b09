#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc::testing {

// Builds ZX81 memory images as .P files hold them: the system variables from 0x4009,
// the BASIC program at offset 116, the display file and the variables after it.
inline constexpr int kImageBase = 0x4009;
inline constexpr std::size_t kProgramOffset = 116;

inline constexpr std::uint8_t kZxNewline = 0x76;
inline constexpr std::uint8_t kZxQuote = 0x0B;
inline constexpr std::uint8_t kZxSave = 0xF8;
inline constexpr std::uint8_t kZxSaveAlternative = 0x62;
inline constexpr std::uint8_t kZxRun = 0xF7;
inline constexpr std::uint8_t kZxRem = 0xEA;
inline constexpr std::uint8_t kZxGraphic = 0x01;  // a block graphic

// The ZX81 codes of plain text: space, digits, capitals and the punctuation the machine has.
inline std::vector<std::uint8_t> Zx(std::string_view text) {
  static constexpr std::string_view kPunctuation = "\"#$:?()><=+-*/;,.";
  std::vector<std::uint8_t> codes;
  for (const char c : text) {
    if (c == ' ') codes.push_back(0x00);
    else if (c >= '0' && c <= '9') codes.push_back(static_cast<std::uint8_t>(0x1C + (c - '0')));
    else if (c >= 'A' && c <= 'Z') codes.push_back(static_cast<std::uint8_t>(0x26 + (c - 'A')));
    else codes.push_back(static_cast<std::uint8_t>(0x0B + kPunctuation.find(c)));
  }
  return codes;
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// SAVE "name" (or another keyword in SAVE's place).
inline std::vector<std::uint8_t> SaveStatement(std::string_view name, std::uint8_t keyword = kZxSave) {
  return Concat({{keyword, kZxQuote}, Zx(name), {kZxQuote}});
}

// A number as typed, followed by the hidden five-byte form the ZX81 stores after it.
inline std::vector<std::uint8_t> ZxNumber(std::string_view typed, std::array<std::uint8_t, 5> hiddenForm) {
  return Concat({Zx(typed), {0x7E}, std::vector<std::uint8_t>(hiddenForm.begin(), hiddenForm.end())});
}

// A full display file: a NEWLINE, then 24 rows of 32 characters, each ended by a NEWLINE.
// rows gives the first rows' characters (up to 32 each); the rest are spaces.
inline std::vector<std::uint8_t> FullDisplay(const std::vector<std::vector<std::uint8_t>>& rows = {}) {
  std::vector<std::uint8_t> display{kZxNewline};
  for (std::size_t row = 0; row < 24; ++row) {
    std::vector<std::uint8_t> codes = row < rows.size() ? rows[row] : std::vector<std::uint8_t>{};
    codes.resize(32, 0x00);
    display.insert(display.end(), codes.begin(), codes.end());
    display.push_back(kZxNewline);
  }
  return display;
}

// A collapsed display file, as a 1K machine keeps it: each row only as long as its characters.
inline std::vector<std::uint8_t> CollapsedDisplay(const std::vector<std::vector<std::uint8_t>>& rows = {}) {
  std::vector<std::uint8_t> display{kZxNewline};
  for (std::size_t row = 0; row < 24; ++row) {
    if (row < rows.size()) display.insert(display.end(), rows[row].begin(), rows[row].end());
    display.push_back(kZxNewline);
  }
  return display;
}

struct BasicLine {
  int number;
  std::vector<std::uint8_t> statement;  // without the NEWLINE that ends it
  // The length stored in the line's header, when it should not match the statement.
  std::optional<std::uint16_t> storedLength = std::nullopt;
};

struct PImage {
  std::vector<BasicLine> lines;
  // The line NXTLIN points at (an index into lines); when unset, nxtlin is stored as is.
  std::optional<std::size_t> nxtlinLine;
  std::uint16_t nxtlin = 0;
  // D_FILE as stored; when unset, the display file follows the program.
  std::optional<std::uint16_t> dFile;
  std::string printerText;  // put at offset 54, in the printer buffer
  std::vector<std::uint8_t> display = std::vector<std::uint8_t>(25, kZxNewline);  // a collapsed display

  // Offset in the image of the first byte of a line.
  std::size_t LineOffset(std::size_t index) const {
    std::size_t offset = kProgramOffset;
    for (std::size_t i = 0; i < index; ++i) offset += 5 + lines[i].statement.size();
    return offset;
  }

  std::size_t DisplayOffset() const { return LineOffset(lines.size()); }

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> image(kProgramOffset, 0x00);
    for (const BasicLine& line : lines) {
      const std::size_t rest = line.storedLength ? *line.storedLength : line.statement.size() + 1;
      image.push_back(static_cast<std::uint8_t>(line.number >> 8));
      image.push_back(static_cast<std::uint8_t>(line.number & 0xFF));
      image.push_back(static_cast<std::uint8_t>(rest & 0xFF));
      image.push_back(static_cast<std::uint8_t>(rest >> 8));
      image.insert(image.end(), line.statement.begin(), line.statement.end());
      image.push_back(kZxNewline);
    }
    const std::size_t displayOffset = image.size();
    image.insert(image.end(), display.begin(), display.end());
    const std::size_t varsOffset = image.size();
    image.push_back(0x80);  // end of the variables
    const std::size_t eLineOffset = image.size();

    image[83] = kZxNewline;  // the printer buffer's own end
    const std::vector<std::uint8_t> printer = Zx(printerText);
    std::copy(printer.begin(), printer.end(), image.begin() + 54);

    PutWord(image, 3, dFile ? *dFile : Address(displayOffset));
    PutWord(image, 7, Address(varsOffset));
    PutWord(image, 11, Address(eLineOffset));
    PutWord(image, 32, nxtlinLine ? Address(LineOffset(*nxtlinLine)) : nxtlin);
    return image;
  }

  static std::uint16_t Address(std::size_t offset) { return static_cast<std::uint16_t>(kImageBase + offset); }
  static void PutWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t word) {
    image[offset] = static_cast<std::uint8_t>(word & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(word >> 8);
  }
};

}  // namespace brannoc::testing
