#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// The smallest memory image a ZX81 saves: the system variables up to the program at
// 0x407D and the end marker of the variables, so E_LINE is at least 0x407E.
inline constexpr std::size_t kMinProgramImage = 0x407E - 0x4009;

// One program found on a tape.
struct TapeProgram {
  std::string name;                 // as the tape names it, in plain text; may be empty
  std::vector<std::uint8_t> image;  // the bytes a .P file of it holds: memory from 0x4009 on
  // The name as the ZX81's signal sends it before the program: display codes, the last
  // with bit 7 set. Empty when the tape gives none.
  std::vector<std::uint8_t> nameCodes;
};

// The plain text of a ZX81 name as a tape holds it: each code as the analysis shows it
// (inverse video ignored), spaces trimmed from both ends.
std::string ZX81NameText(std::span<const std::uint8_t> codes);

// The ZX81 codes of a plain-text name, as far as its characters have one: letters of
// either case, digits, the space and the signs of the ZX81's character set. The codes
// stop before the first character that has none; the last has bit 7 set, as on tape.
// Empty when the first character has none.
std::vector<std::uint8_t> ZX81NameCodes(std::string_view text);

}  // namespace brannoc
