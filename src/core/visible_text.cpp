#include "core/visible_text.h"

#include <cstdint>
#include <cstring>

namespace brannoc {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether all eight bytes stand as they are: printable ASCII other than the backslash.
// A byte below 0x20 leaves its high bit set in (x - 0x20..) & ~x; a byte equal to c leaves
// a zero byte in x ^ c.
bool AllPlain(std::uint64_t word) {
  if ((word & kHighs) != 0) return false;
  std::uint64_t found = (word - kOnes * 0x20) & ~word;
  for (const std::uint64_t c : {std::uint64_t{'\\'}, std::uint64_t{0x7F}}) {
    const std::uint64_t x = word ^ (kOnes * c);
    found |= (x - kOnes) & ~x;
  }
  return (found & kHighs) == 0;
}

void AppendByte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 character of two bytes or more at p (shortest form, no
// surrogate, at most U+10FFFF); 0 when the bytes are none.
std::size_t CharLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

void AppendVisible(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t from = 0;  // the plain run not yet appended starts here
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (AllPlain(word)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = CharLength(p + i, n - i);
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
      if (length > 0 && !(c == 0xC2 && p[i + 1] < 0xA0)) {
        i += length;
        continue;
      }
    }
    out.append(text.data() + from, i - from);
    if (c >= 0x80) {
      // A C1 control is written byte by byte, as a byte that is not UTF-8 is.
      const std::size_t bytes = (c == 0xC2 && CharLength(p + i, n - i) == 2) ? 2 : 1;
      for (std::size_t b = 0; b < bytes; ++b) AppendByte(out, p[i + b]);
      i += bytes;
    } else {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: AppendByte(out, c); break;
      }
      ++i;
    }
    from = i;
  }
  out.append(text.data() + from, n - from);
}

std::string VisibleText(std::string_view text) {
  std::string visible;
  visible.reserve(text.size());
  AppendVisible(visible, text);
  return visible;
}

}  // namespace brannoc
