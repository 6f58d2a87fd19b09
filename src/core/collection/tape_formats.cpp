#include "core/collection/tape_formats.h"

#include <algorithm>
#include <optional>

#include "core/tape_audio/sound_file.h"
#include "core/zx81/paths.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

constexpr std::size_t kELineOffset = 0x4014 - 0x4009;  // E_LINE among the system variables
constexpr std::uint8_t kInverse = 0x80;                 // marks the last character of a tape name

using Bytes = std::span<const std::uint8_t>;

std::uint32_t Little(Bytes bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

// The length of the image that E_LINE gives, when the image holds its own E_LINE.
std::optional<std::size_t> ImageLengthFromELine(Bytes image) {
  if (image.size() < kELineOffset + 2) return std::nullopt;
  const std::uint32_t eLine = Little(image, kELineOffset, 2);
  if (eLine < 0x4009 + kMinProgramImage) return std::nullopt;
  return eLine - 0x4009;
}

// Offset just past a ZX81 tape name at the start of bytes: after its first code with bit 7 set.
std::optional<std::size_t> NameEnd(Bytes bytes) {
  const auto last = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return (b & kInverse) != 0; });
  if (last == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(last - bytes.begin()) + 1;
}

std::string BlockText(std::string_view what, std::size_t number) { return std::string(what) + " " + std::to_string(number); }

// One tape being read: what it gave so far and the budget it spends.
struct TapeReading {
  TapeContents contents;
  ContainerBudget& budget;

  // where: the block or program ("block 7"); empty for the tape as a whole.
  void Problem(std::string_view where, std::string_view what) {
    if (!budget.warnings.Take(what)) return;
    contents.problems.push_back(where.empty() ? std::string(what) : std::string(where) + ": " + std::string(what));
  }

  // A name and an image that a ZX81 loader would accept: the image reaches E_LINE, and a
  // longer block keeps its extra bytes as the tape holds them. False once the budget is
  // spent: the reading then stops.
  bool AddProgram(std::string name, Bytes nameCodes, Bytes image, std::string_view where) {
    const auto wanted = ImageLengthFromELine(image);
    if (!wanted || *wanted > image.size()) {
      Problem(where, "not a ZX81 program");
      return true;
    }
    if (image.size() > kMaxZX81ImageLength) {
      Problem(where, "program image cut off past " + std::to_string(kMaxZX81ImageLength) + " bytes");
      return true;
    }
    if (budget.entries == 0 || image.size() > budget.bytes) {
      contents.budgetSpent = true;
      return false;
    }
    --budget.entries;
    budget.bytes -= image.size();
    contents.programs.push_back({std::move(name), std::vector<std::uint8_t>(image.begin(), image.end()),
                                 std::vector<std::uint8_t>(nameCodes.begin(), nameCodes.end())});
    return true;
  }
};

std::string AsciiField(Bytes field) {
  std::string text;
  for (const std::uint8_t b : field) {
    if (b == 0) break;
    text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '_';
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The decimal digits of a NUL-padded field; nothing when anything else is there.
std::optional<std::uint64_t> DecimalField(Bytes field) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  std::size_t i = 0;
  for (; i < field.size() && field[i] != 0; ++i) {
    if (field[i] < '0' || field[i] > '9' || digits == 12) return std::nullopt;
    value = value * 10 + (field[i] - '0');
    ++digits;
  }
  for (; i < field.size(); ++i) {
    if (field[i] != 0) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// The length of a TZX block's body (what follows its ID), read from the block itself;
// nothing when the bytes that give it are missing.
std::optional<std::uint64_t> TzxBodyLength(std::uint8_t id, Bytes body) {
  const auto field = [&body](std::size_t at, std::size_t size) -> std::optional<std::uint64_t> {
    if (at + size > body.size()) return std::nullopt;
    return Little(body, at, size);
  };
  const auto plus = [](std::optional<std::uint64_t> value, std::uint64_t factor, std::uint64_t fixed) {
    return value ? std::optional<std::uint64_t>(*value * factor + fixed) : std::nullopt;
  };
  switch (id) {
    case 0x10: return plus(field(2, 2), 1, 4);
    case 0x11: return plus(field(0x0F, 3), 1, 0x12);
    case 0x12: return 4;
    case 0x13: return plus(field(0, 1), 2, 1);
    case 0x14: return plus(field(0x07, 3), 1, 0x0A);
    case 0x15: return plus(field(0x05, 3), 1, 0x08);
    case 0x20: case 0x23: case 0x24: return 2;
    case 0x21: case 0x30: return plus(field(0, 1), 1, 1);
    case 0x22: case 0x25: case 0x27: return 0;
    case 0x26: return plus(field(0, 2), 2, 2);
    case 0x28: case 0x32: return plus(field(0, 2), 1, 2);
    case 0x31: return plus(field(1, 1), 1, 2);
    case 0x33: return plus(field(0, 1), 3, 1);
    case 0x34: return 8;
    case 0x35: return plus(field(0x10, 4), 1, 0x14);
    case 0x40: return plus(field(1, 3), 1, 4);
    case 0x5A: return 9;
    // 0x16 to 0x19, 0x2A, 0x2B, and every block the format adds later: a 32-bit length first.
    default: return plus(field(0, 4), 1, 4);
  }
}

// The pulses of a symbol definition: up to the first zero-length one.
std::size_t PulseCount(Bytes symbol) {
  std::size_t pulses = 0;
  for (std::size_t at = 1; at + 1 < symbol.size() && Little(symbol, at, 2) != 0; at += 2) ++pulses;
  return pulses;
}

// The bytes of a generalized data block's data stream when it is a ZX81 signal: two
// symbols, the one with fewer pulses the 0 bit. Nothing for other encodings.
std::optional<std::vector<std::uint8_t>> ZX81BlockBytes(Bytes body, std::string& problem) {
  // body: the block after its ID and 32-bit length.
  if (body.size() < 14) {
    problem = "block too short";
    return std::nullopt;
  }
  const std::uint64_t pilotSymbols = Little(body, 2, 4);
  const std::uint64_t pilotPulses = body[6];
  const std::uint64_t pilotAlphabet = body[7] == 0 ? 256 : body[7];
  const std::uint64_t dataSymbols = Little(body, 8, 4);
  const std::uint64_t dataPulses = body[12];
  const std::uint64_t dataAlphabet = body[13] == 0 ? 256 : body[13];
  std::uint64_t at = 14;
  if (pilotSymbols > 0) at += pilotAlphabet * (1 + 2 * pilotPulses) + 3 * pilotSymbols;
  if (dataSymbols == 0 || dataAlphabet != 2) return std::nullopt;
  const std::uint64_t symbolSize = 1 + 2 * dataPulses;
  const std::uint64_t dataBytes = (dataSymbols + 7) / 8;
  if (at + 2 * symbolSize + dataBytes > body.size()) {
    problem = "block shorter than its data";
    return std::nullopt;
  }
  const std::size_t zeroPulses = PulseCount(body.subspan(at, symbolSize));
  const std::size_t onePulses = PulseCount(body.subspan(at + symbolSize, symbolSize));
  if (zeroPulses == onePulses) {
    problem = "not a ZX81 signal";
    return std::nullopt;
  }
  const std::uint8_t flip = zeroPulses < onePulses ? 0x00 : 0xFF;
  const Bytes stream = body.subspan(at + 2 * symbolSize, dataSymbols / 8);
  std::vector<std::uint8_t> bytes(stream.size());
  std::transform(stream.begin(), stream.end(), bytes.begin(), [flip](std::uint8_t b) { return b ^ flip; });
  return bytes;
}

}  // namespace

namespace {

// Archives of members, and the tar forms whose compression is in their name.
constexpr std::string_view kArchiveExtensions[] = {
    ".zip", ".7z", ".rar", ".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".tzst", ".tlz", ".lha", ".lzh",
    ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.lzma", ".tar.zst"};
constexpr std::string_view kCompressedExtensions[] = {".gz", ".bz2", ".xz", ".lzma", ".zst"};

}  // namespace

ContainerKind ContainerKindOf(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".p81")) return ContainerKind::P81;
  if (EndsWithNoCase(fileName, ".t81")) return ContainerKind::T81;
  if (EndsWithNoCase(fileName, ".tzx")) return ContainerKind::Tzx;
  for (const std::string_view extension : kArchiveExtensions) {
    if (EndsWithNoCase(fileName, extension)) return ContainerKind::Archive;
  }
  for (const std::string_view extension : kCompressedExtensions) {
    // Only a name left in front: ".gz" alone is a hidden file's name, not a compressed one.
    if (fileName.size() > extension.size() && EndsWithNoCase(fileName, extension)) return ContainerKind::Compressed;
  }
  if (IsTapeSoundName(fileName)) return ContainerKind::Sound;
  return ContainerKind::None;
}

std::string_view CompressedMemberName(std::string_view fileName) {
  for (const std::string_view extension : kCompressedExtensions) {
    if (fileName.size() > extension.size() && EndsWithNoCase(fileName, extension)) {
      return fileName.substr(0, fileName.size() - extension.size());
    }
  }
  return fileName;
}

bool IsTape(ContainerKind kind) {
  return kind == ContainerKind::P81 || kind == ContainerKind::T81 || kind == ContainerKind::Tzx;
}

namespace {

void ReadP81(Bytes bytes, TapeReading& tape) {
  std::size_t at = 0;
  for (std::size_t number = 1; at < bytes.size(); ++number) {
    const std::string where = BlockText("program", number);
    const Bytes rest = bytes.subspan(at);
    const auto nameEnd = NameEnd(rest);
    const auto length = nameEnd ? ImageLengthFromELine(rest.subspan(*nameEnd)) : std::nullopt;
    if (!length || *nameEnd + *length > rest.size()) {
      if (number == 1) tape.Problem("", "not a P81 file");
      else tape.Problem(where, "not a ZX81 program, or cut short");
      return;
    }
    const Bytes nameCodes = rest.first(*nameEnd);
    if (!tape.AddProgram(ZX81NameText(nameCodes), nameCodes, rest.subspan(*nameEnd, *length), where)) return;
    at += *nameEnd + *length;
  }
}

void ReadT81(Bytes bytes, TapeReading& tape) {
  static constexpr std::string_view kSignature = "EO81";
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    tape.Problem("", "not a T81 tape");
    return;
  }
  std::size_t at = kSignature.size();
  for (std::size_t block = 1; at < bytes.size(); ++block) {
    const std::string where = BlockText("block", block);
    if (bytes.size() - at < 48) {
      tape.Problem(where, "header cut short");
      return;
    }
    const std::string name = AsciiField(bytes.subspan(at, 32));
    const auto length = DecimalField(bytes.subspan(at + 32, 16));
    at += 48;
    if (!length || *length > bytes.size() - at) {
      tape.Problem(where, length ? "data cut short" : "length unreadable");
      return;
    }
    Bytes data = bytes.subspan(at, static_cast<std::size_t>(*length));
    at += static_cast<std::size_t>(*length);
    // The data begins with the program's ZX81 name when it is the header's whole name in
    // ZX81 codes. Without it, the codes of the header's name are what a ZX81 would send,
    // as far as its characters have codes.
    const std::vector<std::uint8_t> codes = ZX81NameCodes(name);
    Bytes nameCodes = codes;
    if (!codes.empty() && codes.size() == name.size() && data.size() >= codes.size() &&
        std::equal(codes.begin(), codes.end(), data.begin())) {
      nameCodes = data.first(codes.size());
      data = data.subspan(codes.size());
    }
    if (!tape.AddProgram(name, nameCodes, data, where)) return;
  }
}

void ReadTzx(Bytes bytes, TapeReading& tape) {
  static constexpr std::string_view kSignature = "ZXTape!\x1A";
  if (bytes.size() < 10 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()) || bytes[8] != 1) {
    tape.Problem("", "not a TZX tape of version 1");
    return;
  }
  std::size_t at = 10;
  for (std::size_t block = 1; at < bytes.size(); ++block) {
    const std::string where = BlockText("block", block);
    const std::uint8_t id = bytes[at++];
    const auto length = TzxBodyLength(id, bytes.subspan(at));
    if (!length || *length > bytes.size() - at) {
      tape.Problem(where, "cut short");
      return;
    }
    const Bytes body = bytes.subspan(at, static_cast<std::size_t>(*length));
    at += static_cast<std::size_t>(*length);
    if (id != 0x19) continue;
    std::string problem;
    const auto data = ZX81BlockBytes(body.subspan(4), problem);
    if (!data) {
      if (!problem.empty()) tape.Problem(where, problem);
      continue;
    }
    const Bytes signal(*data);
    const auto nameEnd = NameEnd(signal);
    if (!nameEnd) {
      tape.Problem(where, "not a ZX81 program");
      continue;
    }
    const Bytes nameCodes = signal.first(*nameEnd);
    if (!tape.AddProgram(ZX81NameText(nameCodes), nameCodes, signal.subspan(*nameEnd), where)) return;
  }
}

// A reader with a budget of its own, whose untold problems end the list.
TapeContents ReadAlone(Bytes bytes, void (*read)(Bytes, TapeReading&)) {
  ContainerBudget budget;
  TapeReading tape{{}, budget};
  read(bytes, tape);
  for (std::string& line : budget.warnings.UntoldLines()) tape.contents.problems.push_back(std::move(line));
  return std::move(tape.contents);
}

}  // namespace

TapeContents ReadP81(std::span<const std::uint8_t> bytes) { return ReadAlone(bytes, ReadP81); }
TapeContents ReadT81(std::span<const std::uint8_t> bytes) { return ReadAlone(bytes, ReadT81); }
TapeContents ReadTzx(std::span<const std::uint8_t> bytes) { return ReadAlone(bytes, ReadTzx); }

TapeContents ReadTape(ContainerKind kind, std::span<const std::uint8_t> bytes, ContainerBudget& budget) {
  TapeReading tape{{}, budget};
  switch (kind) {
    case ContainerKind::P81: ReadP81(bytes, tape); break;
    case ContainerKind::T81: ReadT81(bytes, tape); break;
    case ContainerKind::Tzx: ReadTzx(bytes, tape); break;
    default: break;
  }
  return std::move(tape.contents);
}

TapeContents ReadTape(ContainerKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case ContainerKind::P81: return ReadP81(bytes);
    case ContainerKind::T81: return ReadT81(bytes);
    case ContainerKind::Tzx: return ReadTzx(bytes);
    default: return {};
  }
}

}  // namespace brannoc
