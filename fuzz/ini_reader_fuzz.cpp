// The INI reader on arbitrary bytes, checked against a plain in-memory reading of the
// same rules: ReadIniValue for a section and key named by the input, and SectionExists.
#include <cstdlib>
#include <string>

#include "core/dat/cp1252.h"
#include "core/dat/ini_reader.h"
#include "dat_fuzz_support.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (brannoc::Cp1252Upper(a[i]) != brannoc::Cp1252Upper(b[i])) return false;
  }
  return true;
}

std::string ExpectedValue(std::string_view file, std::string_view section, std::string_view key) {
  bool inSection = false;
  while (!file.empty()) {
    const std::size_t newline = file.find('\n');
    const std::string_view line = Trim(file.substr(0, newline));
    file.remove_prefix(newline == std::string_view::npos ? file.size() : newline + 1);
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      if (inSection) return {};
      inSection = Same(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos || !Same(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return brannoc::Cp1252ToUtf8(value.substr(0, brannoc::kIniValueMaxLength));
  }
  return {};
}

bool ExpectedSection(std::string_view file, std::string_view wanted) {
  while (true) {
    const std::size_t newline = file.find('\n');
    std::string_view line = file.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == wanted) return true;
    if (newline == std::string_view::npos) return false;
    file.remove_prefix(newline + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Up to the first two NUL bytes the input names the section and the key; the rest is
  // the file. Names come as Windows-1252, as they would stand in the file.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  if (first == std::string_view::npos) return 0;
  const std::size_t second = input.find('\0', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view section = input.substr(0, first);
  const std::string_view key = input.substr(first + 1, second - first - 1);
  const std::string_view file = input.substr(second + 1);

  brannoc::fuzzing::MemoryFile memory(file);
  brannoc::fuzzing::CountingPrompt prompt;
  const std::string value =
      brannoc::ReadIniValue(memory.Path(), brannoc::Cp1252ToUtf8(section), brannoc::Cp1252ToUtf8(key), prompt);
  if (value != ExpectedValue(file, section, key)) std::abort();
  if (brannoc::Utf8ToCp1252(value).size() > brannoc::kIniValueMaxLength) std::abort();

  const std::string sectionUtf8 = brannoc::Cp1252ToUtf8(section);
  const bool exists = brannoc::SectionExists(memory.Path(), sectionUtf8, prompt);
  if (exists != ExpectedSection(file, "[" + std::string(section) + "]")) std::abort();
  if (prompt.told != 0) std::abort();
  return 0;
}
