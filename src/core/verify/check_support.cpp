#include "core/verify/check_support.h"

#include <unordered_map>

namespace brannoc::detail {

ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column) {
  const std::size_t n = items.size();
  ValueGroups groups;
  groups.groupOf.assign(n, ValueGroups::kAlone);

  // First number every distinct value, then keep only values held by two items or more.
  std::unordered_map<std::string_view, std::uint32_t> distinct;
  distinct.reserve(n);
  std::vector<std::uint32_t> valueOf(n);
  std::vector<std::uint32_t> holders;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [it, fresh] = distinct.try_emplace(items[i].fields[static_cast<std::size_t>(column)],
                                                  static_cast<std::uint32_t>(holders.size()));
    if (fresh) holders.push_back(0);
    valueOf[i] = it->second;
    ++holders[it->second];
  }

  std::vector<std::uint32_t> groupOfValue(holders.size(), ValueGroups::kAlone);
  groups.start.push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t value = valueOf[i];
    if (holders[value] < 2 || groupOfValue[value] != ValueGroups::kAlone) continue;
    groupOfValue[value] = static_cast<std::uint32_t>(groups.start.size() - 1);
    groups.start.push_back(groups.start.back() + holders[value]);
  }
  groups.members.resize(groups.start.back());
  std::vector<std::uint32_t> fill(groups.start.begin(), groups.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t group = groupOfValue[valueOf[i]];
    if (group == ValueGroups::kAlone) continue;
    groups.groupOf[i] = group;
    groups.members[fill[group]++] = static_cast<std::uint32_t>(i);
  }
  return groups;
}

ListedIndex::ListedIndex(const ReportList& list, std::size_t itemCount) : positions_(itemCount + 1, 0) {
  seededNames_.reserve(list.size());
  for (const ReportRow& row : list) seededNames_.push_back(row.dosName);
  for (const std::string& name : seededNames_) names_.insert(name);
  for (const ReportRow& row : list) {
    const int position = KeyPosition(row.key);
    if (position >= 1 && static_cast<std::size_t>(position) <= itemCount) positions_[static_cast<std::size_t>(position)] = 1;
  }
}

void ListedIndex::Add(std::string_view dosName, int position) {
  names_.insert(dosName);
  if (position >= 1 && static_cast<std::size_t>(position) < positions_.size()) positions_[static_cast<std::size_t>(position)] = 1;
}

}  // namespace brannoc::detail
