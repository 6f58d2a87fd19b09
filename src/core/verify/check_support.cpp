#include "core/verify/check_support.h"

#include <functional>

namespace brannoc::detail {

TextTable::TextTable(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity < expected * 2) capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  entries_.reserve(expected);
}

std::size_t TextTable::Probe(std::string_view text, std::uint64_t hash) const {
  const auto check = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.entry == 0) return at;
    if (slot.check == check && entries_[slot.entry - 1].text == text) return at;
  }
}

std::uint32_t TextTable::Find(std::string_view text) const {
  const Slot& slot = slots_[Probe(text, std::hash<std::string_view>{}(text))];
  return slot.entry == 0 ? kMissing : entries_[slot.entry - 1].value;
}

std::uint32_t TextTable::Insert(std::string_view text, std::uint32_t value) {
  const std::uint64_t hash = std::hash<std::string_view>{}(text);
  Slot& slot = slots_[Probe(text, hash)];
  if (slot.entry != 0) return entries_[slot.entry - 1].value;
  entries_.push_back({text, value});
  slot = {static_cast<std::uint32_t>(entries_.size()), static_cast<std::uint32_t>(hash >> 32)};
  if (entries_.size() * 2 > slots_.size()) Grow();
  return value;
}

void TextTable::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    const std::uint64_t hash = std::hash<std::string_view>{}(entries_[slot.entry - 1].text);
    std::size_t at = hash & mask_;
    while (slots_[at].entry != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column) {
  const std::size_t n = items.size();
  ValueGroups groups;
  groups.groupOf.assign(n, ValueGroups::kAlone);

  // First number every distinct value, then keep only values held by two items or more.
  TextTable distinct(n);
  std::vector<std::uint32_t> valueOf(n);
  std::vector<std::uint32_t> holders;
  for (std::size_t i = 0; i < n; ++i) {
    const auto fresh = static_cast<std::uint32_t>(holders.size());
    const std::uint32_t value = distinct.Insert(items[i].fields[static_cast<std::size_t>(column)], fresh);
    if (value == fresh) holders.push_back(0);
    valueOf[i] = value;
    ++holders[value];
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
  for (const std::string& name : seededNames_) names_.Insert(name, 0);
  for (const ReportRow& row : list) {
    const int position = KeyPosition(row.key);
    if (position >= 1 && static_cast<std::size_t>(position) <= itemCount) positions_[static_cast<std::size_t>(position)] = 1;
  }
}

void ListedIndex::Add(std::string_view dosName, int position) {
  names_.Insert(dosName, 0);
  if (position >= 1 && static_cast<std::size_t>(position) < positions_.size()) positions_[static_cast<std::size_t>(position)] = 1;
}

}  // namespace brannoc::detail
