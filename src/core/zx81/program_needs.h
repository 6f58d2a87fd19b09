#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// The RAM a program needs: the ZX81's own 1 KiB, a 2 KiB or a 16 KiB pack, or more.
enum class MemoryNeed : std::uint8_t { kUnknown, k1K, k2K, k16K, kMore };

// "1K", "2K", "16K", "16K+"; empty when unknown.
std::string_view MemoryNeedText(MemoryNeed need);

// What a program needs of the machine it runs on.
struct ProgramNeeds {
  MemoryNeed memory = MemoryNeed::kUnknown;
  bool machineCode = false;
  std::optional<bool> hiRes;  // only a run tells

  bool operator==(const ProgramNeeds&) const = default;
};

// The room the ROM needs above a loaded program: the edit line, the calculator's work and
// the machine stack.
inline constexpr std::uint32_t kRoomAboveProgram = 64;

// What a memory image (as a .P file holds it) says of its needs; hiRes stays unknown.
//
// Memory: LOAD puts the bytes from 0x4009 up to E_LINE in memory as they were saved, the
// display file among them as it was (full, 793 bytes, where the saving machine had more
// than 3¼ KiB; collapsed to what its rows hold on a smaller one). A program needs the
// smallest RAM in which E_LINE and kRoomAboveProgram after it still lie: 1K up to 0x4400,
// 2K up to 0x4800, 16K up to 0x8000, past it 16K+. So a program saved with a full display
// file needs more than the same program saved on a 1K machine: the full display cannot
// shrink as it loads. An E_LINE that lies before the end of the system variables leaves
// the memory unknown.
//
// Machine code: bytes that are no BASIC where the ROM keeps BASIC, in four places:
//   - a REM line holding a byte that no key types (0x43 to 0x7F, NEWLINE among them, are
//     neither characters nor keywords), the usual home of a program's code;
//   - a program area that does not divide into lines up to D_FILE (a line numbered past
//     16383, a line whose length does not end it with a NEWLINE), code laid over BASIC;
//   - more than a full display file between D_FILE and VARS, which the ROM never makes;
//   - 8 bytes or more between the variables' end marker and E_LINE, which LOAD puts in
//     memory though no variable holds them.
// Bytes past E_LINE count for nothing: LOAD never reads them.
ProgramNeeds ImageNeeds(std::span<const std::uint8_t> image);

// "16K, hi-res, machine code", "1K"; "unknown memory" leads when the memory is unknown.
std::string ProgramNeedsText(const ProgramNeeds& needs);

// The needs as brannoc-cli prints them: memory (empty when unknown), then hi-res and
// machine code as "yes" or "no" (hi-res empty when no run told).
std::vector<std::string> ProgramNeedsFields(const ProgramNeeds& needs);

}  // namespace brannoc
