#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "cli/cli_steps.h"

namespace brannoc::cli {

namespace {

bool NeedsEscape(char c) { return c == '\\' || c == '\t' || c == '\r' || c == '\n'; }

// Whether any of eight bytes is one that needs an escape: a byte equal to c leaves a zero
// byte in word ^ c, and (x - 0x01..) & ~x has the high bit set in such a byte.
bool AnyNeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t found = 0;
  for (const unsigned char c : {'\\', '\t', '\r', '\n'}) {
    const std::uint64_t x = word ^ (kOnes * c);
    found |= (x - kOnes) & ~x & kHighs;
  }
  return found != 0;
}

void AppendEscaped(std::string& out, std::string_view field) {
  // Most fields need no escape: they go in whole, between the characters that do; eight
  // bytes are looked at together.
  std::size_t from = 0;
  std::size_t i = 0;
  while (i < field.size()) {
    if (i + 8 <= field.size()) {
      std::uint64_t word;
      std::memcpy(&word, field.data() + i, 8);
      if (!AnyNeedsEscape(word)) {
        i += 8;
        continue;
      }
    }
    const std::size_t end = std::min(field.size(), i + 8);
    for (; i < end; ++i) {
      if (!NeedsEscape(field[i])) continue;
      out.append(field.substr(from, i - from));
      switch (field[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += "\\n"; break;
      }
      from = i + 1;
    }
  }
  out.append(field.substr(from));
}

constexpr std::size_t kFlushSize = std::size_t{1} << 16;

}  // namespace

std::string EscapeField(const std::string& field) {
  std::string escaped;
  escaped.reserve(field.size());
  AppendEscaped(escaped, field);
  return escaped;
}

void WriteLine(std::ostream& out, const std::vector<std::string>& fields) {
  LineWriter writer(out);
  for (const std::string& field : fields) writer.Field(field);
  writer.EndLine();
}

LineWriter& LineWriter::Field(std::string_view text) {
  if (lineStarted_) buffer_ += '\t';
  lineStarted_ = true;
  AppendEscaped(buffer_, text);
  return *this;
}

LineWriter& LineWriter::Append(std::string_view text) {
  AppendEscaped(buffer_, text);
  return *this;
}

void LineWriter::EndLine() {
  buffer_ += '\n';
  lineStarted_ = false;
  if (buffer_.size() >= kFlushSize) Flush();
}

void LineWriter::Flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

std::string MessageLines(const std::string& title, const std::string& text) {
  std::string lines = title + ": ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace brannoc::cli
