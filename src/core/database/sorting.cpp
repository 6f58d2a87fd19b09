#include "core/database/sorting.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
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

void SortRows(WorkingDatabase& db, int column, SortOrder order) {
  if (column < 0 || column >= kColumnCount) return;
  std::vector<DatabaseItem>& items = db.MutableItems();
  const std::size_t n = items.size();
  if (n < 2) return;

  // Fold each text once, then sort row numbers: comparing folded copies with memcmp is far
  // cheaper than folding inside every comparison, and moving whole items only once at the end
  // keeps the sort itself light.
  std::vector<std::string> folded(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& text = items[i].fields[static_cast<std::size_t>(column)];
    folded[i].resize(text.size());
    std::transform(text.begin(), text.end(), folded[i].begin(),
                   [](char c) { return static_cast<char>(Fold(static_cast<unsigned char>(c))); });
  }
  std::vector<std::uint32_t> rowOrder(n);
  std::iota(rowOrder.begin(), rowOrder.end(), 0U);
  // Plain std::string comparison compares bytes as unsigned char, which is the order above.
  if (order == SortOrder::Ascending) {
    std::stable_sort(rowOrder.begin(), rowOrder.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return folded[a] < folded[b]; });
  } else {
    std::stable_sort(rowOrder.begin(), rowOrder.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return folded[b] < folded[a]; });
  }

  std::vector<DatabaseItem> sorted;
  sorted.reserve(n);
  for (const std::uint32_t i : rowOrder) sorted.push_back(std::move(items[i]));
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
