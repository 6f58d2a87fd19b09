#pragma once

// Checks shared by the container readers' harnesses: what a reader gives must keep its
// documented shape whatever the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/collection/container_limits.h"
#include "core/collection/scan_file.h"
#include "core/collection/tape_formats.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc::fuzzing {

inline void CheckTape(const TapeContents& contents) {
  for (const TapeProgram& program : contents.programs) {
    const std::size_t size = program.image.size();
    if (size < kMinProgramImage || size > kMaxZX81ImageLength) std::abort();
    // The image reaches its own E_LINE.
    const std::size_t eLine = program.image[11] | (program.image[12] << 8);
    if (eLine < 0x4009 + kMinProgramImage || eLine - 0x4009 > size) std::abort();
    for (const char c : program.name) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) std::abort();
    }
    // The name's codes, when there are any, end at the only one with bit 7 set.
    const auto& codes = program.nameCodes;
    if (!codes.empty() &&
        (std::count_if(codes.begin(), codes.end(), [](std::uint8_t code) { return (code & 0x80) != 0; }) != 1 ||
         (codes.back() & 0x80) == 0)) {
      std::abort();
    }
  }
}

// The look inside a container of this kind, as a scan takes it: every row it gives is a
// whole row whose DOS name holds no DAT separator and no line break.
inline void CheckLookInside(ContainerKind kind, std::span<const std::uint8_t> bytes) {
  ScanOptions options;
  options.lookInside = true;
  const RowOrigin origin = FileOrigin(FolderOrigin("/fuzz"), "input");
  const FileScan scan = LookInside(kind, bytes, origin, "input", options);
  for (const DatabaseItem& row : scan.rows) {
    const std::string_view name = row.fields[kDosName];
    if (name.find("\xC2\xAC") != std::string_view::npos || name.find_first_of("\r\n") != std::string_view::npos) {
      std::abort();
    }
    if (row.fields[kCrc32Files].size() != 8 || row.origin.Empty()) std::abort();
    if (std::stoull(row.fields[kLength]) > kMaxTapeBytes) std::abort();
  }
  // Warnings stay few however damaged the input: a few whole per kind, a count line per
  // kind, and the one that says the budget ran out.
  if (scan.warnings.size() > (WarningCounts::kToldPerKind + 1) * (WarningCounts::kMaxKinds + 1) + 1) std::abort();
}

}  // namespace brannoc::fuzzing
