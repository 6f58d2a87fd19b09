// Feeds arbitrary names and pattern lists to the file pane's wildcard matcher and checks
// it against a plain recursive definition.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/database/file_listing.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The definition, with a table of settled (name, pattern) suffixes so that it stays fast.
bool Matches(std::string_view name, std::string_view pattern, std::size_t n, std::size_t p,
             std::vector<signed char>& memo) {
  signed char& slot = memo[n * (pattern.size() + 1) + p];
  if (slot >= 0) return slot != 0;
  bool result;
  if (p == pattern.size()) {
    result = n == name.size();
  } else if (pattern[p] == '*') {
    result = Matches(name, pattern, n, p + 1, memo) || (n < name.size() && Matches(name, pattern, n + 1, p, memo));
  } else {
    result = n < name.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n])) &&
             Matches(name, pattern, n + 1, p + 1, memo);
  }
  slot = result ? 1 : 0;
  return result;
}

bool ReferenceMatches(std::string_view name, std::string_view patterns) {
  for (;;) {
    const auto semicolon = patterns.find(';');
    const std::string_view pattern = patterns.substr(0, semicolon);
    std::vector<signed char> memo((name.size() + 1) * (pattern.size() + 1), -1);
    if (pattern == "*.*" || Matches(name, pattern, 0, 0, memo)) return true;
    if (semicolon == std::string_view::npos) return false;
    patterns.remove_prefix(semicolon + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The name and the patterns are separated by the first NUL byte.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto nul = text.find('\0');
  if (nul == std::string_view::npos || size > 512) return 0;
  const std::string_view name = text.substr(0, nul);
  const std::string_view patterns = text.substr(nul + 1);
  if (brannoc::MatchesPattern(name, patterns) != ReferenceMatches(name, patterns)) std::abort();
  return 0;
}
