#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace brannoc::testing {

// The CRC-32 by its definition: the 256-entry table, one byte per lookup.
inline std::uint32_t ReferenceCrc(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFFU];
  return crc ^ 0xFFFFFFFFU;
}

// Eight upper-case hexadecimal digits, written independently of the code under test.
inline std::string ReferenceCrcText(std::span<const std::uint8_t> bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(ReferenceCrc(bytes.data(), bytes.size())));
  return text;
}

}  // namespace brannoc::testing
