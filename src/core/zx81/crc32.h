#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brannoc {

class cBinaryFileStream;

// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF).
class cCRC32 {
 public:
  cCRC32() = default;

  // The CRC-32 of every byte of buffer; 0 for an empty buffer.
  std::uint32_t GetByteArrayCrc32(std::span<const std::uint8_t> buffer) const;

  // The CRC-32 of everything the stream delivers, read in 8192-byte pieces until Read
  // returns 0 or less.
  std::uint32_t GetFileCrc32(cBinaryFileStream& stream) const;
};

// Continues a CRC-32 over more bytes: crc is the CRC-32 of the bytes before (0 at the
// start), as zlib's crc32() takes it.
// Folds with carry-less multiplication where the processor has it, else (and for short
// tails) uses the slicing-by-8 tables.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// The same value from the tables alone, whatever the processor.
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size);

// Whether Crc32Update folds with carry-less multiplication on this processor.
bool Crc32UsesFolding();

// The CRC-32 of a whole file; throws FileError when it cannot be opened or read.
std::uint32_t FileCrc32(const std::string& path);
std::uint32_t BufferCrc32(std::span<const std::uint8_t> buffer);

// Surrounding spaces removed, then "0" put in front up to eight characters.
std::string PadHex8(std::string_view text);

// The stored form of a CRC-32: eight upper-case hexadecimal digits.
std::string CrcText(std::uint32_t crc);

}  // namespace brannoc
