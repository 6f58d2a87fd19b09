#pragma once

// Shared machinery of the pair checks: they compare every item with every other, and this
// gives them the same results from groups of equal values and hash look-ups.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/report_row.h"

namespace brannoc::detail {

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

  bool HasName(std::string_view dosName) const { return names_.count(dosName) != 0; }
  // dosName must outlive the index (the items' own fields do: checks do not change them).
  void Add(std::string_view dosName, int position);
  bool HasPosition(int position) const {
    return position >= 1 && static_cast<std::size_t>(position) < positions_.size() &&
           positions_[static_cast<std::size_t>(position)] != 0;
  }

 private:
  std::vector<std::string> seededNames_;
  std::unordered_set<std::string_view> names_;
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
