#include "core/zx81/crc32.h"

#include <array>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/zx81/binary_file_stream.h"

namespace brannoc {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320U;  // 0x04C11DB7, bit-reversed

// Slicing-by-8 tables: table[0] is the classic byte table; table[k][i] is the CRC of byte i
// followed by k zero bytes, so eight bytes cost eight independent lookups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFU];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Runs the inverted register c over size bytes.
std::uint32_t SliceBy8(std::uint32_t c, const std::uint8_t* p, std::size_t size) {
  while (size >= 8) {
    const std::uint32_t lo = c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                  static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    c = kTables[7][lo & 0xFFU] ^ kTables[6][(lo >> 8) & 0xFFU] ^ kTables[5][(lo >> 16) & 0xFFU] ^
        kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFFU];
  return c;
}

#if defined(__x86_64__) || defined(__i386__)
#define BRANNOC_CRC32_FOLDING 1

// Folding with carry-less multiplication, after Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ". Every constant is a power of x modulo the polynomial, in
// the bit-reflected form the register uses, so they are worked out here, not copied.

constexpr std::uint64_t kFullPolynomial = 0x104C11DB7ULL;  // x^32 + ... + 1, normal order

constexpr std::uint64_t Reflect(std::uint64_t v, int bits) {
  std::uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1U) << (bits - 1 - i);
  return r;
}

// (x^n mod P), reflected and shifted left by one: the multiplier that carries a lane
// forward by n - 32 bits.
constexpr std::uint64_t FoldConstant(int n) {
  std::uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> 32) & 1U) r ^= kFullPolynomial;
  }
  return Reflect(r, 32) << 1;
}

// floor(x^64 / P), reflected over 33 bits: Barrett's multiplier. Long division of x^64,
// one quotient bit at a time from x^32 down.
constexpr std::uint64_t BarrettMu() {
  std::uint64_t remainder = std::uint64_t{1} << 32;
  std::uint64_t q = 0;
  for (int bit = 32; bit >= 0; --bit) {
    if ((remainder >> 32) & 1U) {
      q |= std::uint64_t{1} << bit;
      remainder ^= kFullPolynomial;
    }
    remainder <<= 1;
  }
  return Reflect(q, 33);
}

constexpr std::uint64_t kFold512Lo = FoldConstant(4 * 128 + 32);  // four lanes of 128 bits
constexpr std::uint64_t kFold512Hi = FoldConstant(4 * 128 - 32);
constexpr std::uint64_t kFold128Lo = FoldConstant(128 + 32);      // one lane
constexpr std::uint64_t kFold128Hi = FoldConstant(128 - 32);
constexpr std::uint64_t kFold64 = FoldConstant(64);
constexpr std::uint64_t kBarrettPoly = Reflect(kFullPolynomial, 33);
constexpr std::uint64_t kBarrettMu = BarrettMu();
static_assert(kFold512Lo == 0x154442BD4ULL && kFold128Hi == 0x0CCAA009EULL && kBarrettMu == 0x1F7011641ULL);

constexpr std::size_t kFoldMinimum = 64;

#define BRANNOC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

BRANNOC_FOLD_TARGET inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a times k (its low and high halves), added onto the next block.
BRANNOC_FOLD_TARGET inline __m128i FoldOnto(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

// Runs the inverted register c over size bytes; size is at least 64 and a multiple of 16.
BRANNOC_FOLD_TARGET std::uint32_t Fold(std::uint32_t c, const std::uint8_t* p, std::size_t size) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;

  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
  while (size >= 64) {
    x1 = FoldOnto(x1, k512, Load(p));
    x2 = FoldOnto(x2, k512, Load(p + 16));
    x3 = FoldOnto(x3, k512, Load(p + 32));
    x4 = FoldOnto(x4, k512, Load(p + 48));
    p += 64;
    size -= 64;
  }

  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi), static_cast<long long>(kFold128Lo));
  x1 = FoldOnto(x1, k128, x2);
  x1 = FoldOnto(x1, k128, x3);
  x1 = FoldOnto(x1, k128, x4);
  while (size >= 16) {
    x1 = FoldOnto(x1, k128, Load(p));
    p += 16;
    size -= 16;
  }

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00), _mm_srli_si128(x1, 4));

  // Barrett reduction to 32 bits.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettMu), static_cast<long long>(kBarrettPoly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool CpuCanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}
#endif

}  // namespace

std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size) {
  return ~SliceBy8(~crc, static_cast<const std::uint8_t*>(data), size);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t c = ~crc;
#ifdef BRANNOC_CRC32_FOLDING
  if (size >= kFoldMinimum && CpuCanFold()) {
    const std::size_t folded = size & ~std::size_t{15};
    c = Fold(c, p, folded);
    p += folded;
    size -= folded;
  }
#endif
  return ~SliceBy8(c, p, size);
}

bool Crc32UsesFolding() {
#ifdef BRANNOC_CRC32_FOLDING
  return CpuCanFold();
#else
  return false;
#endif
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
