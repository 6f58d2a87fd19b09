#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/collection/container_budget.h"
#include "core/collection/tape_formats.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

// How far a look inside containers goes. Outside input decides what a container claims to
// hold; these bounds decide what reading it may cost.

// A tape is read whole to be looked into; real ones hold a few dozen programs of at most
// 48 KiB each.
inline constexpr std::size_t kMaxTapeBytes = std::size_t{16} * 1024 * 1024;
// A recording inside an archive is inflated into memory to be decoded: some 25 minutes of
// 16-bit mono at 44.1 kHz, longer as FLAC. A loose recording streams and has no bound.
inline constexpr std::size_t kMaxSoundMemberBytes = std::size_t{128} * 1024 * 1024;
// An archive inside an archive is inflated into memory to be read.
inline constexpr std::size_t kMaxNestedArchiveBytes = std::size_t{64} * 1024 * 1024;
// A loose file is at depth 0 and what is inside it at depth 1; containers at this depth or
// deeper are not opened.
inline constexpr int kMaxContainerDepth = 3;

// The most that is read of a member: a program image, or a container of its kind.
inline std::size_t MemberLimit(ContainerKind kind) {
  if (IsArchive(kind)) return kMaxNestedArchiveBytes;
  if (IsTape(kind)) return kMaxTapeBytes;
  if (kind == ContainerKind::Sound) return kMaxSoundMemberBytes;
  return kMaxZX81ImageLength;
}

enum class MemberName {
  Usable,
  Hidden,  // a name or folder starting with ".", as "__MACOSX/._GAME.P": skipped without a word
  Unsafe,  // absolute, or with a ".." step: skipped with a warning
  Empty,   // a folder entry, or no name at all
};

// What a member's path in its archive allows; baseName is its last step.
MemberName ClassifyMemberPath(std::string_view path, std::string_view& baseName);

}  // namespace brannoc
