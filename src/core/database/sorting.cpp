#include "core/database/sorting.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brannoc {

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

}  // namespace

int CompareWithoutCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// Eight folded bytes of a text from offset on, the first one highest, zero bytes past its
// end: keys that differ order their texts as CompareWithoutCase does.
std::uint64_t FoldedKey(std::string_view text, std::size_t offset) {
  std::uint64_t key = 0;
  for (std::size_t b = 0; b < 8 && offset + b < text.size(); ++b) {
    key |= static_cast<std::uint64_t>(Fold(static_cast<unsigned char>(text[offset + b]))) << (56 - 8 * b);
  }
  return key;
}

// Puts the item at from[k] to place k, in place: a second table of the rows would double
// the memory of a large list, and on some systems its fresh pages cost more than the sort.
// Each cycle of the permutation is walked once; one item waits outside while its cycle
// moves up. The walk fetches some links of the cycle ahead, as the items lie scattered
// over a large table and independent reads let those misses overlap.
void PermuteRows(std::vector<DatabaseItem>& items, const std::vector<std::uint32_t>& from) {
  constexpr int kAhead = 8;
  const std::size_t n = items.size();
  std::vector<bool> placed(n);
  const auto fetch = [&](std::size_t row) {
    const char* item = reinterpret_cast<const char*>(&items[row]);
    for (std::size_t offset = 0; offset < sizeof(DatabaseItem); offset += 64) __builtin_prefetch(item + offset);
  };
  for (std::size_t start = 0; start < n; ++start) {
    if (placed[start] || from[start] == start) continue;
    std::size_t ahead = start;
    for (int i = 0; i < kAhead && from[ahead] != start; ++i) {
      ahead = from[ahead];
      fetch(ahead);
    }
    DatabaseItem waiting = std::move(items[start]);
    std::size_t k = start;
    while (from[k] != start) {
      if (from[ahead] != start) {
        ahead = from[ahead];
        fetch(ahead);
      }
      items[k] = std::move(items[from[k]]);
      placed[k] = true;
      k = from[k];
    }
    items[k] = std::move(waiting);
    placed[k] = true;
  }
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const std::vector<DatabaseItem>& items, int column, SortOrder order) {
  if (column < 0 || column >= kColumnCount) return {};
  const std::size_t n = items.size();
  if (n < 2) return {};

  // The first 24 folded bytes of each text and its length, read once, settle most
  // comparisons without touching the items again: texts that fit in them are ordered by them
  // alone. Only longer texts that share their first 24 bytes are compared whole.
  constexpr std::size_t kKeyBytes = 24;
  struct Key {
    std::uint64_t words[3];
    std::uint32_t row;
    std::uint32_t size;  // the text's length, at most kKeyBytes + 1
  };
  std::vector<Key> keys(n);
  constexpr std::size_t kTextsAhead = 16;  // long texts lie elsewhere, scattered once rows moved
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kTextsAhead < n) __builtin_prefetch(items[i + kTextsAhead].fields[static_cast<std::size_t>(column)].data());
    const std::string& text = items[i].fields[static_cast<std::size_t>(column)];
    keys[i] = {{FoldedKey(text, 0), FoldedKey(text, 8), FoldedKey(text, 16)},
               static_cast<std::uint32_t>(i),
               static_cast<std::uint32_t>(std::min(text.size(), kKeyBytes + 1))};
  }
  const auto textOrder = [&](const Key& a, const Key& b) {
    for (int w = 0; w < 3; ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w] ? -1 : 1;
    }
    // Equal keys of texts that fit whole: the shorter text is the other's beginning.
    if (a.size <= kKeyBytes || b.size <= kKeyBytes) return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
    return CompareWithoutCase(items[a.row].fields[static_cast<std::size_t>(column)],
                              items[b.row].fields[static_cast<std::size_t>(column)]);
  };
  // Equal texts keep their relative order in either direction.
  if (order == SortOrder::Ascending) {
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
      const int c = textOrder(a, b);
      return c != 0 ? c < 0 : a.row < b.row;
    });
  } else {
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
      const int c = textOrder(a, b);
      return c != 0 ? c > 0 : a.row < b.row;
    });
  }
  std::vector<std::uint32_t> from(n);
  for (std::size_t k = 0; k < n; ++k) from[k] = keys[k].row;
  return from;
}

void ApplyOrder(WorkingDatabase& db, const std::vector<std::uint32_t>& from) {
  if (!from.empty() && from.size() == db.Items().size()) PermuteRows(db.MutableItems(), from);
}

std::vector<std::uint32_t> SortRows(WorkingDatabase& db, int column, SortOrder order) {
  std::vector<std::uint32_t> from = SortedOrder(db.Items(), column, order);
  ApplyOrder(db, from);
  return from;
}

bool AdvanceSortState(SortState& state, int column) {
  if (column < 1 || column > kColumnCount) return false;
  if (column == state.sortColumn + 1) {
    state.order = state.order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  }
  state.autoSort = true;
  state.sortColumn = column - 1;
  return true;
}

std::vector<std::uint32_t> Sort_By_Column(WorkingDatabase& db, SortState& state, int column) {
  if (!AdvanceSortState(state, column)) return {};
  return SortRows(db, state.sortColumn, state.order);
}

void KeepSorted(WorkingDatabase& db, const SortState& state) {
  if (state.autoSort) SortRows(db, state.sortColumn, state.order);
}

}  // namespace brannoc
