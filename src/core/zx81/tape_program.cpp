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

std::vector<std::uint8_t> ZX81NameCodes(std::string_view text) {
  std::vector<std::uint8_t> codes;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // '_' is how the character set shows codes without a character of their own.
    if (c == '_') break;
    std::uint8_t code = 0;
    while (code < 0x40 && ZX81CharToText(code) != std::string_view(&c, 1)) ++code;
    if (code == 0x40) break;
    codes.push_back(code);
  }
  if (!codes.empty()) codes.back() |= 0x80;
  return codes;
}

}  // namespace brannoc
