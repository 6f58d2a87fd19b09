#include "core/zx81/file_digests.h"

#include <span>

namespace brannoc {

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <std::size_t N>
bool FromHex(std::string_view text, std::array<std::uint8_t, N>& bytes) {
  if (text.size() != 2 * N) return false;
  std::array<std::uint8_t, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    read[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  bytes = read;
  return true;
}

}  // namespace

std::string FileDigests::Md5Text() const { return hasMd5 ? Hex(md5) : std::string(); }
std::string FileDigests::Sha1Text() const { return hasSha1 ? Hex(sha1) : std::string(); }

bool FileDigests::SetMd5Text(std::string_view text) {
  if (!FromHex(text, md5)) return false;
  hasMd5 = true;
  return true;
}

bool FileDigests::SetSha1Text(std::string_view text) {
  if (!FromHex(text, sha1)) return false;
  hasSha1 = true;
  return true;
}

}  // namespace brannoc
