#include "core/zx81/crc32.h"

#include <array>
#include <vector>

#include "core/zx81/binary_file_stream.h"

namespace brannoc {

namespace {

// Slicing-by-8 tables: table[0] is the classic byte table; table[k][i] is the CRC of byte i
// followed by k zero bytes, so eight bytes cost eight independent lookups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFU];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t c = ~crc;
  while (size >= 8) {
    const std::uint32_t lo = c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                  static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    c = kTables[7][lo & 0xFFU] ^ kTables[6][(lo >> 8) & 0xFFU] ^ kTables[5][(lo >> 16) & 0xFFU] ^
        kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFFU];
  return ~c;
}

std::uint32_t cCRC32::GetByteArrayCrc32(std::span<const std::uint8_t> buffer) const {
  return Crc32Update(0, buffer.data(), buffer.size());
}

std::uint32_t cCRC32::GetFileCrc32(cBinaryFileStream& stream) const {
  constexpr std::int64_t kPiece = 8192;
  std::vector<std::uint8_t> buffer(kPiece);
  std::uint32_t crc = 0;
  for (;;) {
    const std::int64_t got = stream.Read(buffer, kPiece);
    if (got <= 0) break;
    crc = Crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
  }
  return crc;
}

std::uint32_t FileCrc32(const std::string& path) {
  cBinaryFileStream stream;
  stream.SetFile(path);
  return cCRC32().GetFileCrc32(stream);
}

std::uint32_t BufferCrc32(std::span<const std::uint8_t> buffer) {
  return cCRC32().GetByteArrayCrc32(buffer);
}

std::string PadHex8(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(8, '0');
  const auto last = text.find_last_not_of(' ');
  std::string s(text.substr(first, last - first + 1));
  if (s.size() < 8) s.insert(0, 8 - s.size(), '0');
  return s;
}

std::string CrcText(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), kDigits[crc & 0xFU]);
    crc >>= 4;
  } while (crc != 0);
  return PadHex8(hex);
}

}  // namespace brannoc
