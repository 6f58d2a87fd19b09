#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/collection/container_budget.h"
#include "core/zx81/tape_program.h"

namespace brannoc {

// The files that hold other files or programs, told by their extension (any case). Sound
// is a recording of a tape (.wav, .flac): its programs are decoded from the signal.
// Archive is an archive of members (.zip, .7z, .rar, .tar and its compressed forms, .lha);
// Compressed is one file compressed on its own (.gz, .bz2, .xz, .lzma, .zst), whose one
// member is named after it without that extension.
enum class ContainerKind : std::uint8_t { None, P81, T81, Tzx, Archive, Sound, Compressed };

ContainerKind ContainerKindOf(std::string_view fileName);
// The tape files read whole (.p81, .t81, .tzx); not recordings, which stream.
bool IsTape(ContainerKind kind);
// Archives of members and single compressed files: read through the archive reader.
inline bool IsArchive(ContainerKind kind) { return kind == ContainerKind::Archive || kind == ContainerKind::Compressed; }
// The name of a Compressed file's one member: its own name without the compression's
// extension ("Tetris.p.gz" holds "Tetris.p").
std::string_view CompressedMemberName(std::string_view fileName);

struct TapeContents {
  std::vector<TapeProgram> programs;  // in tape order
  // What could not be read: the file as a whole ("not a T81 tape") or single blocks. The
  // programs before and around such a place are still given. Only the first few problems
  // of each kind are here; the budget's warnings count the rest.
  std::vector<std::string> problems;
  // The budget ran out: the programs from there on are left.
  bool budgetSpent = false;
};

// A .P81 file: programs one after another, each its ZX81 name (the last character with
// bit 7 set) and then the memory image up to E_LINE.
TapeContents ReadP81(std::span<const std::uint8_t> bytes);

// A .T81 tape: "EO81", then per program a 32-byte name and a 16-byte decimal length (both
// ASCII, NUL-padded) and that many bytes: the program's tape data, with or without its
// ZX81 name in front.
TapeContents ReadT81(std::span<const std::uint8_t> bytes);

// A .TZX tape: the ZX81 programs of its generalized data blocks (two-symbol data, the
// bits of the ZX81's own tape signal); every other block is skipped.
TapeContents ReadTzx(std::span<const std::uint8_t> bytes);

// The programs of a tape of this kind, each counted as an entry and its image's bytes
// against the budget; the reading stops where the budget runs out.
TapeContents ReadTape(ContainerKind kind, std::span<const std::uint8_t> bytes, ContainerBudget& budget);
// The same with a budget of its own; a line per kind of problem not told ends the problems.
TapeContents ReadTape(ContainerKind kind, std::span<const std::uint8_t> bytes);

}  // namespace brannoc
