#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// The largest file that is analysed as a ZX81 memory image.
inline constexpr std::size_t kMaxZX81ImageLength = 65536;

// Offset k of an image holds ZX81 address 0x4009 + k; the first BASIC line is at 0x407D.
inline constexpr int kZX81ImageBase = 0x4009;
inline constexpr std::int64_t kBasicProgramOffset = 116;

struct ZX81Analysis {
  std::string name;                     // the ZX81 name; may be empty
  std::optional<std::string> basicCrc;  // CrcText of the BASIC segment, when there is one

  bool operator==(const ZX81Analysis&) const = default;
};

// One character for a ZX81 character code.
std::string_view ZX81CharToText(std::uint8_t code);

// The word at offset, low byte first; 0 when offset is L - 1 or more (or negative).
std::uint16_t PeekWord(std::span<const std::uint8_t> image, std::int64_t offset);

// The offset of the display file, D_FILE - 0x4009, wherever that points (even outside the image).
std::int64_t DisplayFileOffset(std::span<const std::uint8_t> image);

// The analysis of a file's whole content. fileName is the file's own name, from which
// the fallback name is derived. Images that are empty or longer than 65536 bytes give
// an empty name and no BASIC CRC-32.
ZX81Analysis AnalyseZX81Image(std::span<const std::uint8_t> image, std::string_view fileName);

// The same for the content of the file at path: the file-derived name, when it is needed,
// comes from GetFileName(path), as for GetZX81Name.
ZX81Analysis AnalyseZX81File(std::span<const std::uint8_t> image, const std::string& path);

// Reads the file at path whole when it is a regular file of 1 to 65536 bytes; otherwise
// gives nothing and, when error is given, says why.
std::optional<std::vector<std::uint8_t>> ReadZX81ImageFile(const std::string& path, std::string* error = nullptr);

// Reads the file at path (when FileExists says it is there) and analyses it. Never
// throws: whatever goes wrong gives what was found so far.
ZX81Analysis GetZX81Name(const std::string& path);

// The name that a file's own name gives: upper case, up to its first ".".
std::string FileDerivedName(std::string_view fileName);

}  // namespace brannoc
