#include "core/dat/cp1252.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace brannoc {
namespace {

// One converter per direction and thread, opened on first use: opening one is far
// dearer than a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { ::iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of in as it can, appending to out; stops at a sequence the target
  // cannot hold or an invalid one, and gives how many bytes of in were consumed.
  std::size_t Convert(std::string& out, std::string_view in) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // glibc's iconv takes a non-const input pointer but never writes through it.
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    while (inLeft > 0) {
      const std::size_t used = out.size();
      // Windows-1252 to UTF-8 at most triples the size; the other way it never grows.
      out.resize(used + inLeft * 3 + 4);
      char* outPtr = out.data() + used;
      std::size_t outLeft = out.size() - used;
      const std::size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      const int error = errno;
      out.resize(static_cast<std::size_t>(outPtr - out.data()));
      if (rc != static_cast<std::size_t>(-1)) break;
      if (error != E2BIG) break;
    }
    return in.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

Converter& ToCp1252() {
  thread_local Converter converter("WINDOWS-1252", "UTF-8");
  return converter;
}

Converter& ToUtf8() {
  thread_local Converter converter("UTF-8", "WINDOWS-1252");
  return converter;
}

bool IsUndefinedCp1252Byte(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The length of the valid UTF-8 sequence at the start of text and its code point, or 0
// when it is not a valid sequence.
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

}  // namespace

void AppendUtf8AsCp1252(std::string& out, std::string_view utf8) {
  if (IsAscii(utf8)) {
    out.append(utf8);
    return;
  }
  Converter& converter = ToCp1252();
  while (!utf8.empty()) {
    utf8.remove_prefix(converter.Convert(out, utf8));
    if (utf8.empty()) break;
    // iconv stopped on a character it will not write.
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(utf8, codePoint);
    if (length != 0 && codePoint < 0x100 && IsUndefinedCp1252Byte(static_cast<unsigned char>(codePoint))) {
      out += static_cast<char>(codePoint);
    } else {
      out += '?';
    }
    utf8.remove_prefix(length == 0 ? 1 : length);
  }
}

void AppendCp1252AsUtf8(std::string& out, std::string_view cp1252) {
  if (IsAscii(cp1252)) {
    out.append(cp1252);
    return;
  }
  Converter& converter = ToUtf8();
  while (!cp1252.empty()) {
    cp1252.remove_prefix(converter.Convert(out, cp1252));
    if (cp1252.empty()) break;
    // Only the undefined bytes stop the conversion; they stand for the C1 controls.
    const auto b = static_cast<unsigned char>(cp1252.front());
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
    cp1252.remove_prefix(1);
  }
}

void AppendFileText(std::string& out, std::string_view utf8) {
  for (auto lf = utf8.find('\n'); lf != std::string_view::npos; lf = utf8.find('\n')) {
    const std::string_view piece = utf8.substr(0, lf);
    AppendUtf8AsCp1252(out, piece);
    out += (piece.empty() || piece.back() != '\r') ? "\r\n" : "\n";
    utf8.remove_prefix(lf + 1);
  }
  AppendUtf8AsCp1252(out, utf8);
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
