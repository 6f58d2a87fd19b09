#include <ostream>

#include "cli/cli_steps.h"
#include "core/visible_text.h"

namespace brannoc::cli {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 16;

}  // namespace

std::string EscapeField(const std::string& field) { return VisibleText(field); }

void WriteLine(std::ostream& out, const std::vector<std::string>& fields) {
  LineWriter writer(out);
  for (const std::string& field : fields) writer.Field(field);
  writer.EndLine();
}

LineWriter& LineWriter::Field(std::string_view text) {
  if (lineStarted_) buffer_ += '\t';
  lineStarted_ = true;
  AppendVisible(buffer_, text);
  return *this;
}

LineWriter& LineWriter::Append(std::string_view text) {
  AppendVisible(buffer_, text);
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
  // Titles such as "File error:" carry their colon already.
  std::string lines = title.ends_with(':') ? title + " " : title + ": ";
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
