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

}  // namespace

void SortRows(WorkingDatabase& db, int column, SortOrder order) {
  if (column < 0 || column >= kColumnCount) return;
  std::vector<DatabaseItem>& items = db.MutableItems();
  const std::size_t n = items.size();
  if (n < 2) return;

  // The first sixteen folded bytes of each text, read once into two numbers, settle most
  // comparisons without touching the items again; only equal keys compare whole texts.
  struct Key {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t row;
  };
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& text = items[i].fields[static_cast<std::size_t>(column)];
    keys[i] = {FoldedKey(text, 0), FoldedKey(text, 8), static_cast<std::uint32_t>(i)};
  }
  const auto textOrder = [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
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

  // The items are moved into their new order with each source fetched some rows ahead: they
  // lie scattered over a large table, and independent reads let those misses overlap.
  constexpr std::size_t kAhead = 8;
  std::vector<DatabaseItem> sorted;
  sorted.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) {
      const char* ahead = reinterpret_cast<const char*>(&items[keys[k + kAhead].row]);
      for (std::size_t offset = 0; offset < sizeof(DatabaseItem); offset += 64) __builtin_prefetch(ahead + offset);
    }
    sorted.push_back(std::move(items[keys[k].row]));
  }
  items = std::move(sorted);
}

void Sort_By_Column(WorkingDatabase& db, SortState& state, int column) {
  if (column < 1 || column > kColumnCount) return;
  if (column == state.sortColumn + 1) {
    state.order = state.order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  }
  state.autoSort = true;
  state.sortColumn = column - 1;
  SortRows(db, state.sortColumn, state.order);
}

void KeepSorted(WorkingDatabase& db, const SortState& state) {
  if (state.autoSort) SortRows(db, state.sortColumn, state.order);
}

}  // namespace brannoc
