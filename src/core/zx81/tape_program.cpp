#include "core/zx81/tape_program.h"

#include "core/zx81/zx81_analysis.h"

namespace brannoc {

std::string ZX81NameText(std::span<const std::uint8_t> codes) {
  std::string text;
  for (const std::uint8_t code : codes) text += ZX81CharToText(static_cast<std::uint8_t>(code & 0x7F));
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace brannoc
