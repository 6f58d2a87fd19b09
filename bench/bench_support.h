#pragma once

// What the benchmarks share to make their collections.

#include <cstdint>
#include <cstdio>
#include <string>

namespace brannoc::bench {

// A CRC-32 in its stored form: eight upper-case hexadecimal digits.
inline std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

}  // namespace brannoc::bench
