#pragma once

// What the benchmarks share to make their collections.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/database/working_database.h"

namespace brannoc::bench {

// A CRC-32 in its stored form: eight upper-case hexadecimal digits.
inline std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// About three rows per file CRC-32 (identical files anywhere in the file), nine in ten with a
// BASIC CRC-32 that identical files share and one group in ten shares with another group,
// ZX81 names shared by the members of a group and by some unrelated programs, one DOS name
// in a thousand taken twice, and a few lengths out of bounds.
inline WorkingDatabase MakeCollection(int rows) {
  std::mt19937 random(20240601);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  const int groups = std::max(1, rows / 3);
  WorkingDatabase db;
  db.Reserve(static_cast<std::size_t>(rows));
  char name[32];
  for (int i = 0; i < rows; ++i) {
    const int group = below(groups);
    std::snprintf(name, sizeof name, "PROG%07d.P", below(1000) == 0 ? below(rows) : i);
    const int position = db.AppendItem(name);
    const auto fileCrc = static_cast<std::uint32_t>(group) * 2654435761U;
    const int basicGroup = group % 10 == 0 ? below(groups) : group;
    const std::string zxName = below(20) == 0 ? "GAME" + std::to_string(below(groups)) : "PROG" + std::to_string(group);
    db.SetField(position, kZxName, zxName);
    db.SetField(position, kLength, std::to_string(below(50) == 0 ? below(121) : 121 + below(16000)));
    db.SetField(position, kCrc32Files, Hex(fileCrc));
    db.SetField(position, kCrc32Basic,
                below(10) == 0 ? "" : Hex(static_cast<std::uint32_t>(basicGroup) * 40503U + 7U));
    db.SetField(position, kComments, zxName + " (16Kb)");
  }
  return db;
}

}  // namespace brannoc::bench
