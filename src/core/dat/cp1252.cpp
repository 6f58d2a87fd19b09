#include "core/dat/cp1252.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brannoc {
namespace {

bool IsUndefinedCp1252Byte(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// The code page as two tables, read once from the system's iconv one byte at a time. The
// conversion itself then costs the same for every byte, whatever the text holds: iconv
// stops at each character it refuses, and a text made of them would restart it per byte.
class Cp1252Tables {
 public:
  Cp1252Tables() {
    const iconv_t cd = ::iconv_open("UTF-32LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv cannot convert from WINDOWS-1252 to UTF-32LE");
    }
    for (int b = 0; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* inPtr = &in;
      auto* outPtr = reinterpret_cast<char*>(out);
      std::size_t inLeft = 1;
      std::size_t outLeft = sizeof out;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool converted = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                             outLeft == 0;
      // The bytes the code page leaves undefined stand for the C1 controls of the same number.
      const char32_t codePoint =
          converted ? char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24
                    : static_cast<char32_t>(b);
      if (!converted && !IsUndefinedCp1252Byte(static_cast<unsigned char>(b))) {
        ::iconv_close(cd);
        throw std::runtime_error("iconv refuses a defined WINDOWS-1252 byte");
      }
      AppendUtf8(utf8_[static_cast<std::size_t>(b)], codePoint);
      if (codePoint < 0x100) {
        low_[codePoint] = static_cast<char>(b);
        lowHeld_[codePoint] = true;
      } else {
        high_.push_back({codePoint, static_cast<char>(b)});
      }
    }
    ::iconv_close(cd);
    std::sort(high_.begin(), high_.end(), [](const High& a, const High& b) { return a.codePoint < b.codePoint; });
  }

  // The UTF-8 bytes of a Windows-1252 byte.
  std::string_view Utf8(unsigned char b) const { return utf8_[b]; }

  // The Windows-1252 byte of a code point, or nothing when the code page cannot hold it.
  std::optional<char> Byte(char32_t codePoint) const {
    if (codePoint < 0x100) return lowHeld_[codePoint] ? std::optional<char>(low_[codePoint]) : std::nullopt;
    const auto found = std::lower_bound(high_.begin(), high_.end(), codePoint,
                                        [](const High& entry, char32_t c) { return entry.codePoint < c; });
    if (found == high_.end() || found->codePoint != codePoint) return std::nullopt;
    return found->byte;
  }

 private:
  struct High {
    char32_t codePoint;
    char byte;
  };

  static void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::array<std::string, 0x100> utf8_;
  std::array<char, 0x100> low_{};
  std::array<bool, 0x100> lowHeld_{};
  std::vector<High> high_;
};

const Cp1252Tables& Tables() {
  static const Cp1252Tables tables;
  return tables;
}

// The length of the run of ASCII bytes at the start of text.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

bool AppendUtf8AsCp1252(std::string& out, std::string_view utf8) {
  const std::size_t ascii = AsciiPrefix(utf8);
  out.append(utf8.substr(0, ascii));
  utf8.remove_prefix(ascii);
  if (utf8.empty()) return true;

  // Never more bytes than the text has: the output is sized once and cut to its length.
  const Cp1252Tables& tables = Tables();
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  char* next = out.data() + start;
  bool held = true;
  while (!utf8.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(utf8, codePoint);
    const std::optional<char> byte = length == 0 ? std::nullopt : tables.Byte(codePoint);
    held = held && byte.has_value();
    *next++ = byte.value_or('?');
    utf8.remove_prefix(length == 0 ? 1 : length);
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return held;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view cp1252) {
  const std::size_t ascii = AsciiPrefix(cp1252);
  out.append(cp1252.substr(0, ascii));
  cp1252.remove_prefix(ascii);
  if (cp1252.empty()) return;

  // The output is sized once, exactly: growing it step by step would copy a long text
  // several times over.
  const Cp1252Tables& tables = Tables();
  std::size_t size = 0;
  for (const char c : cp1252) size += tables.Utf8(static_cast<unsigned char>(c)).size();
  const std::size_t start = out.size();
  out.resize(start + size);
  char* next = out.data() + start;
  for (const char c : cp1252) {
    const std::string_view utf8 = tables.Utf8(static_cast<unsigned char>(c));
    next = std::copy(utf8.begin(), utf8.end(), next);
  }
}

bool AppendFileText(std::string& out, std::string_view utf8) {
  bool held = true;
  for (auto lf = utf8.find('\n'); lf != std::string_view::npos; lf = utf8.find('\n')) {
    const std::string_view piece = utf8.substr(0, lf);
    held = AppendUtf8AsCp1252(out, piece) && held;
    out += (piece.empty() || piece.back() != '\r') ? "\r\n" : "\n";
    utf8.remove_prefix(lf + 1);
  }
  return AppendUtf8AsCp1252(out, utf8) && held;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  AppendUtf8AsCp1252(out, utf8);
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  AppendCp1252AsUtf8(out, cp1252);
  return out;
}

char Cp1252Upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x9A: return '\x8A';  // š
    case 0x9C: return '\x8C';  // œ
    case 0x9E: return '\x8E';  // ž
    case 0xFF: return '\x9F';  // ÿ
    default: return c;
  }
}

void Cp1252UpperInPlace(std::string& cp1252) {
  for (char& c : cp1252) c = Cp1252Upper(c);
}

}  // namespace brannoc
