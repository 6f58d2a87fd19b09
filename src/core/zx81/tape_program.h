#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brannoc {

// The smallest memory image a ZX81 saves: the system variables up to the program at
// 0x407D and the end marker of the variables, so E_LINE is at least 0x407E.
inline constexpr std::size_t kMinProgramImage = 0x407E - 0x4009;

// One program found on a tape.
struct TapeProgram {
  std::string name;                 // as the tape names it, in plain text; may be empty
  std::vector<std::uint8_t> image;  // the bytes a .P file of it holds: memory from 0x4009 on
};

// The plain text of a ZX81 name as a tape holds it: each code as the analysis shows it
// (inverse video ignored), spaces trimmed from both ends.
std::string ZX81NameText(std::span<const std::uint8_t> codes);

}  // namespace brannoc
