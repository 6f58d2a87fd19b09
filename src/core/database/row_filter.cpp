#include "core/database/row_filter.h"

#include <algorithm>
#include <thread>

namespace brannoc {

namespace {

// A byte with its case folded, given the byte before it: ASCII capitals, and the second
// byte of the UTF-8 form of À to Þ (C3 80 to C3 9E, but not C3 97, the sign ×).
inline unsigned char Fold(unsigned char c, unsigned char before) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (before == 0xC3 && c >= 0x80 && c <= 0x9E && c != 0x97) return static_cast<unsigned char>(c + 32);
  return c;
}

std::string FoldText(std::string_view text) {
  std::string folded(text);
  unsigned char before = 0;
  for (char& c : folded) {
    const auto original = static_cast<unsigned char>(c);
    c = static_cast<char>(Fold(original, before));
    before = original;
  }
  return folded;
}

bool Holds(std::string_view hay, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n > hay.size()) return false;
  const auto first = static_cast<unsigned char>(needle[0]);
  for (std::size_t i = 0; i + n <= hay.size(); ++i) {
    unsigned char before = i == 0 ? 0 : static_cast<unsigned char>(hay[i - 1]);
    if (Fold(static_cast<unsigned char>(hay[i]), before) != first) continue;
    std::size_t k = 1;
    for (before = static_cast<unsigned char>(hay[i]); k < n; ++k) {
      const auto c = static_cast<unsigned char>(hay[i + k]);
      if (Fold(c, before) != static_cast<unsigned char>(needle[k])) break;
      before = c;
    }
    if (k == n) return true;
  }
  return false;
}

bool StartsWith(std::string_view field, std::string_view needle) {
  return needle.size() <= field.size() && Holds(field.substr(0, needle.size()), needle);
}

bool MatchesFolded(const DatabaseItem& item, std::string_view folded) {
  return Holds(item.fields[kDosName], folded) || Holds(item.fields[kZxName], folded) ||
         Holds(item.fields[kComments], folded) || StartsWith(item.fields[kCrc32Files], folded) ||
         StartsWith(item.fields[kCrc32Basic], folded);
}

// Runs keep(i) for i in [0, count) on every core, each on its own stretch, and gives the
// kept indexes in order.
template <typename IndexAt>
std::vector<std::uint32_t> KeepInParallel(std::size_t count, IndexAt indexAt, const std::vector<DatabaseItem>& items,
                                          std::string_view folded) {
  constexpr std::size_t kSmall = 50000;  // below this a thread costs more than it saves
  const std::size_t parts = count < kSmall ? 1 : std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::vector<std::uint32_t>> kept(parts);
  const auto run = [&](std::size_t part) {
    const std::size_t from = count * part / parts;
    const std::size_t to = count * (part + 1) / parts;
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t index = indexAt(i);
      if (MatchesFolded(items[index], folded)) kept[part].push_back(index);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(run, part);
  run(0);
  for (std::thread& thread : threads) thread.join();
  if (parts == 1) return std::move(kept[0]);
  std::vector<std::uint32_t> all;
  std::size_t total = 0;
  for (const auto& part : kept) total += part.size();
  all.reserve(total);
  for (const auto& part : kept) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

bool RowMatchesFilter(const DatabaseItem& item, std::string_view text) {
  return text.empty() || MatchesFolded(item, FoldText(text));
}

std::vector<std::uint32_t> FilterRows(const std::vector<DatabaseItem>& items, std::string_view text) {
  if (text.empty()) {
    std::vector<std::uint32_t> all(items.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
    return all;
  }
  const std::string folded = FoldText(text);
  return KeepInParallel(items.size(), [](std::size_t i) { return static_cast<std::uint32_t>(i); }, items, folded);
}

std::vector<std::uint32_t> FilterRows(const std::vector<DatabaseItem>& items, std::string_view text,
                                      const std::vector<std::uint32_t>& among) {
  if (text.empty()) return among;
  const std::string folded = FoldText(text);
  return KeepInParallel(among.size(), [&](std::size_t i) { return among[i]; }, items, folded);
}

std::string FilteredCountText(int shown, int total) {
  return std::to_string(shown) + " of " + std::to_string(total) + " Items. ";
}

}  // namespace brannoc
