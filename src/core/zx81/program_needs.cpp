#include "core/zx81/program_needs.h"

#include <algorithm>

#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

constexpr std::uint8_t kNewLine = 0x76;
constexpr std::uint8_t kRem = 0xEA;
constexpr std::uint8_t kVariablesEnd = 0x80;
// Offsets in the image of the system variables.
constexpr std::int64_t kDFileOffset = 0x400C - kZX81ImageBase;
constexpr std::int64_t kVarsOffset = 0x4010 - kZX81ImageBase;
constexpr std::int64_t kELineOffset = 0x4014 - kZX81ImageBase;
constexpr std::int64_t kSystemVariablesEnd = kELineOffset + 2;
// A NEWLINE, then 24 rows of 32 characters and their NEWLINEs.
constexpr std::int64_t kFullDisplay = 1 + 24 * 33;
constexpr std::int64_t kHiddenCodeBytes = 8;

bool TypedByNoKey(std::uint8_t code) { return code >= 0x43 && code <= 0x7F; }

// Whether the program area from the first line to end divides into lines that the ROM
// would list, none of their REMs holding a byte no key types.
bool BasicOnly(std::span<const std::uint8_t> image, std::int64_t end) {
  std::int64_t at = kBasicProgramOffset;
  while (at < end) {
    if (end - at < 4) return false;
    const std::size_t line = static_cast<std::size_t>(at);
    const int number = image[line] << 8 | image[line + 1];
    const std::int64_t length = image[line + 2] | image[line + 3] << 8;
    const std::int64_t next = at + 4 + length;
    if (number >= 0x4000 || length == 0 || next > end || image[static_cast<std::size_t>(next - 1)] != kNewLine) {
      return false;
    }
    if (image[line + 4] == kRem &&
        std::any_of(image.begin() + at + 5, image.begin() + next - 1, TypedByNoKey)) {
      return false;
    }
    at = next;
  }
  return true;
}

// Where the variables' end marker lies, walking the variables from VARS; end when the walk
// leaves the area before it finds one.
std::int64_t VariablesEnd(std::span<const std::uint8_t> image, std::int64_t at, std::int64_t end) {
  while (at < end) {
    const std::uint8_t first = image[static_cast<std::size_t>(at)];
    if (first == kVariablesEnd) return at;
    switch (first >> 5) {
      case 3:  // a number of one letter
        at += 6;
        break;
      case 5:  // a number of a longer name, its last letter with bit 7 set
        for (++at; at < end && (image[static_cast<std::size_t>(at)] & 0x80) == 0;) ++at;
        at += 6;
        break;
      case 2:  // a string, an array of numbers, an array of characters: their length follows
      case 4:
      case 6:
        if (end - at < 3) return end;
        at += 3 + (image[static_cast<std::size_t>(at + 1)] | image[static_cast<std::size_t>(at + 2)] << 8);
        break;
      case 7:  // a FOR loop's variable: value, limit, step, line and statement
        at += 19;
        break;
      default:
        return end;
    }
  }
  return end;
}

MemoryNeed MemoryOf(std::uint32_t eLine) {
  const std::uint32_t top = eLine + kRoomAboveProgram;
  if (top <= 0x4400) return MemoryNeed::k1K;
  if (top <= 0x4800) return MemoryNeed::k2K;
  if (top <= 0x8000) return MemoryNeed::k16K;
  return MemoryNeed::kMore;
}

}  // namespace

std::string_view MemoryNeedText(MemoryNeed need) {
  switch (need) {
    case MemoryNeed::kUnknown:
      return "";
    case MemoryNeed::k1K:
      return "1K";
    case MemoryNeed::k2K:
      return "2K";
    case MemoryNeed::k16K:
      return "16K";
    case MemoryNeed::kMore:
      return "16K+";
  }
  return "";
}

ProgramNeeds ImageNeeds(std::span<const std::uint8_t> image) {
  ProgramNeeds needs;
  const std::uint16_t eLine = PeekWord(image, kELineOffset);
  if (eLine < kZX81ImageBase + kSystemVariablesEnd) return needs;
  needs.memory = MemoryOf(eLine);

  const std::int64_t end = std::min<std::int64_t>(eLine - kZX81ImageBase, static_cast<std::int64_t>(image.size()));
  const std::int64_t display = PeekWord(image, kDFileOffset) - std::int64_t{kZX81ImageBase};
  const std::int64_t variables = PeekWord(image, kVarsOffset) - std::int64_t{kZX81ImageBase};
  // Where D_FILE makes no sense, the program area runs to E_LINE; the display file and
  // the variables are looked at where both lie in the bytes.
  const bool programEnds = display >= kBasicProgramOffset && display <= end;
  const bool laidOut = programEnds && display <= variables && variables < end;
  needs.machineCode = !BasicOnly(image, programEnds ? display : end) ||
                      (laidOut && (variables - display > kFullDisplay ||
                                   end - 1 - VariablesEnd(image, variables, end) >= kHiddenCodeBytes));
  return needs;
}

std::string ProgramNeedsText(const ProgramNeeds& needs) {
  std::string text = needs.memory == MemoryNeed::kUnknown ? "unknown memory" : std::string(MemoryNeedText(needs.memory));
  if (needs.hiRes.value_or(false)) text += ", hi-res";
  if (needs.machineCode) text += ", machine code";
  return text;
}

std::vector<std::string> ProgramNeedsFields(const ProgramNeeds& needs) {
  return {std::string(MemoryNeedText(needs.memory)), needs.hiRes ? (*needs.hiRes ? "yes" : "no") : "",
          needs.machineCode ? "yes" : "no"};
}

}  // namespace brannoc
