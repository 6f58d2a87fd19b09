#pragma once

// Shared machinery of the pair checks: they compare every item with every other, and this
// gives them the same results from groups of equal values and hash look-ups.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/report_row.h"

namespace brannoc::detail {

// An open-addressing table from texts to numbers. The checks meet every item's text at once,
// a million of them in a large collection, where node-based maps spend their time in the
// allocator and in cache misses. Texts are viewed, not copied: they must outlive the table.
class TextTable {
 public:
  static constexpr std::uint32_t kMissing = 0xffffffffU;

  explicit TextTable(std::size_t expected = 0);

  // The number stored for text; when text is new, stores value and gives it.
  std::uint32_t Insert(std::string_view text, std::uint32_t value);
  std::uint32_t Find(std::string_view text) const;
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string_view text;
    std::uint32_t value;
  };
  // A slot holds entry index + 1 (0 when free) and the upper half of the text's hash.
  struct Slot {
    std::uint32_t entry = 0;
    std::uint32_t check = 0;
  };

  std::size_t Probe(std::string_view text, std::uint64_t hash) const;
  void Grow();

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
};

// The items that share a column's text with at least one other item, group by group.
struct ValueGroups {
  static constexpr std::uint32_t kAlone = 0xffffffffU;
  std::vector<std::uint32_t> groupOf;  // per 0-based index: its group, or kAlone
  std::vector<std::uint32_t> start;    // group g holds members[start[g]] .. members[start[g + 1] - 1]
  std::vector<std::uint32_t> members;  // 0-based indices, in position order within each group
};

ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column);

// What a report list already holds: the DOS names its rows name and the positions its keys
// give. Seeded from the list as it stands, then kept up to date as rows are appended.
class ListedIndex {
 public:
  ListedIndex(const ReportList& list, std::size_t itemCount);
  ListedIndex(const ListedIndex&) = delete;
  ListedIndex& operator=(const ListedIndex&) = delete;

  bool HasName(std::string_view dosName) const { return names_.Find(dosName) != TextTable::kMissing; }
  // dosName must outlive the index (the items' own fields do: checks do not change them).
  void Add(std::string_view dosName, int position);
  bool HasPosition(int position) const {
    return position >= 1 && static_cast<std::size_t>(position) < positions_.size() &&
           positions_[static_cast<std::size_t>(position)] != 0;
  }

 private:
  std::vector<std::string> seededNames_;
  TextTable names_;
  std::vector<char> positions_;
};

// The inner passes of a pair check, for every item I in position order: the partners J of
// I's group in position order, skipping I, until a partner's DOS name is already listed or
// stop(J) holds; every other partner is appended. Only appends grow the listed names, so the
// passes together take time in proportion to the items and the rows appended.
template <class Stop, class Append>
void RunPairPasses(const std::vector<DatabaseItem>& items, const ValueGroups& groups, ListedIndex& listed,
                   Stop stop, Append append) {
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const std::uint32_t group = groups.groupOf[i];
    if (group == ValueGroups::kAlone) continue;
    for (std::uint32_t m = groups.start[group]; m < groups.start[group + 1]; ++m) {
      const std::uint32_t j = groups.members[m];
      if (j == i) continue;
      const std::string& dosName = items[j].fields[kDosName];
      if (listed.HasName(dosName)) break;
      if (stop(j)) break;
      append(j);
      listed.Add(dosName, static_cast<int>(j) + 1);
    }
  }
}

}  // namespace brannoc::detail
