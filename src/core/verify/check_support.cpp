#include "core/verify/check_support.h"

#include <algorithm>
#include <array>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace brannoc::detail {

std::uint64_t HashText(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

bool CrcValue(std::string_view text, std::uint32_t& value) {
  if (text.size() != 8) return false;
  std::uint32_t result = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
    result = (result << 4) | digit;
  }
  value = result;
  return true;
}

TextIds::TextIds(std::size_t expected, Hasher hasher)
    : hasher_(hasher), expected_(expected), sharedHash_(0, TextHash{hasher}) {}

template <class Table, class Key, class Value>
const Value& TextIds::Add(Table& table, const Key& key, const Value& fresh) {
  const auto [at, added] = table.try_emplace(key, fresh);
  if (added) ++count_;
  return at->second;
}

// A column rarely holds both kinds of text: each of the large tables is sized when it gets
// its first.
std::uint32_t TextIds::AddValue(std::uint32_t value) {
  if (byValue_.capacity() == 0) byValue_.reserve(expected_);
  return Add(byValue_, value, count_);
}

const TextIds::HashEntry& TextIds::AddHash(std::uint64_t hash, std::string_view text) {
  if (byHash_.capacity() == 0) byHash_.reserve(expected_);
  const auto textIndex = static_cast<std::uint32_t>(firstText_.size());
  const HashEntry& entry = Add(byHash_, hash, HashEntry{count_, textIndex});
  if (entry.text == textIndex) firstText_.push_back(text);
  return entry;
}

std::uint32_t TextIds::Find(std::string_view text) const {
  std::uint32_t value;
  if (CrcValue(text, value)) {
    const auto found = byValue_.find(value);
    return found == byValue_.end() ? kMissing : found->second;
  }
  const auto found = byHash_.find(hasher_(text));
  if (found == byHash_.end()) return kMissing;
  if (firstText_[found->second.text] == text) return found->second.id;
  const auto shared = sharedHash_.find(text);
  return shared == sharedHash_.end() ? kMissing : shared->second;
}

std::uint32_t TextIds::Insert(std::string_view text) {
  std::uint32_t value;
  if (CrcValue(text, value)) return AddValue(value);
  const HashEntry& entry = AddHash(hasher_(text), text);
  return firstText_[entry.text] == text ? entry.id : Add(sharedHash_, text, count_);
}

std::vector<std::uint32_t> TextIds::InsertColumn(const std::vector<DatabaseItem>& items, int column) {
  const auto textOf = [&items, column](std::size_t i) -> std::string_view {
    return items[i].fields[static_cast<std::size_t>(column)];
  };
  const std::size_t n = items.size();
  std::vector<std::uint32_t> ids(n);

  // Each insertion lands on a random place of a table far larger than the cache; working out
  // the keys some items ahead and prefetching their places lets those misses overlap.
  // Comparing a text with the first one of its hash meanwhile would wait on another random
  // read, so texts are numbered by hash alone and those of a hash met before noted.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kRing = 32;
  struct Pending {
    std::uint64_t key;
    bool isValue;
  };
  std::array<Pending, kRing> ring{};
  const auto load = [&](std::size_t i) {
    Pending& pending = ring[i % kRing];
    std::uint32_t value;
    pending.isValue = CrcValue(textOf(i), value);
    if (pending.isValue) {
      pending.key = value;
      byValue_.prefetch(value);
    } else {
      pending.key = hasher_(textOf(i));
      byHash_.prefetch(pending.key);
    }
  };
  struct Repeat {
    std::uint32_t item;
    std::uint32_t first;  // the first text of its hash
  };
  std::vector<Repeat> repeats;
  for (std::size_t i = 0; i < std::min(n, kAhead); ++i) load(i);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) load(i + kAhead);
    const Pending& pending = ring[i % kRing];
    if (pending.isValue) {
      ids[i] = AddValue(static_cast<std::uint32_t>(pending.key));
      continue;
    }
    const auto textIndex = static_cast<std::uint32_t>(firstText_.size());
    const HashEntry& entry = AddHash(pending.key, textOf(i));
    ids[i] = entry.id;
    if (entry.text != textIndex) repeats.push_back({static_cast<std::uint32_t>(i), entry.text});
  }

  // Then each of those texts is checked against the first one of its hash, with the reads
  // prefetched; a text that differs shares its hash with another and is numbered by itself.
  constexpr std::size_t kCheckAhead = 8;
  for (std::size_t k = 0; k < repeats.size(); ++k) {
    if (k + 2 * kCheckAhead < repeats.size()) __builtin_prefetch(&firstText_[repeats[k + 2 * kCheckAhead].first]);
    if (k + kCheckAhead < repeats.size()) __builtin_prefetch(firstText_[repeats[k + kCheckAhead].first].data());
    const std::string_view text = textOf(repeats[k].item);
    if (firstText_[repeats[k].first] != text) ids[repeats[k].item] = Add(sharedHash_, text, count_);
  }
  return ids;
}

ColumnIds IdsOfColumn(const std::vector<DatabaseItem>& items, int column, TextIds::Hasher hasher) {
  TextIds table(items.size(), hasher);
  ColumnIds ids;
  ids.idOf = table.InsertColumn(items, column);
  ids.count = table.Count();
  ids.emptyId = table.Find("");
  return ids;
}

ValueGroups GroupByIds(const ColumnIds& ids) {
  const std::size_t n = ids.idOf.size();
  ValueGroups groups;
  groups.groupOf.assign(n, ValueGroups::kAlone);

  std::vector<std::uint32_t> holders(ids.count, 0);
  for (const std::uint32_t id : ids.idOf) ++holders[id];

  // Only values held by two items or more make groups; each group's members are laid out
  // in position order by one counting pass.
  std::vector<std::uint32_t> groupOfValue(ids.count, ValueGroups::kAlone);
  groups.start.push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t value = ids.idOf[i];
    if (holders[value] < 2 || groupOfValue[value] != ValueGroups::kAlone) continue;
    groupOfValue[value] = static_cast<std::uint32_t>(groups.start.size() - 1);
    groups.start.push_back(groups.start.back() + holders[value]);
  }
  groups.members.resize(groups.start.back());
  std::vector<std::uint32_t> fill(groups.start.begin(), groups.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t group = groupOfValue[ids.idOf[i]];
    if (group == ValueGroups::kAlone) continue;
    groups.groupOf[i] = group;
    groups.members[fill[group]++] = static_cast<std::uint32_t>(i);
  }
  return groups;
}

ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column) {
  return GroupByIds(IdsOfColumn(items, column));
}

ListedIndex::ListedIndex(const ReportList& list, const std::vector<DatabaseItem>& items, const ColumnIds& dosIds)
    : dosIds_(dosIds), names_(dosIds.count, 0), positions_(KeyedPositions(list, items.size())) {
  if (list.empty()) return;
  // The rows' DOS names are looked up among the items' names, numbered afresh and then
  // translated into the shared numbers.
  TextIds byName(items.size());
  const std::vector<std::uint32_t> local = byName.InsertColumn(items, kDosName);
  std::vector<std::uint32_t> shared(byName.Count());
  for (std::size_t i = 0; i < items.size(); ++i) shared[local[i]] = dosIds.idOf[i];
  for (const ReportRow& row : list) {
    const std::uint32_t id = byName.Find(row.dosName);
    if (id != TextIds::kMissing) names_[shared[id]] = 1;
  }
}

std::vector<char> KeyedPositions(const ReportList& list, std::size_t itemCount) {
  std::vector<char> positions(itemCount + 1, 0);
  for (const ReportRow& row : list) {
    const int position = KeyPosition(row.key);
    if (position >= 1 && static_cast<std::size_t>(position) <= itemCount) positions[static_cast<std::size_t>(position)] = 1;
  }
  return positions;
}

void MarkItems(std::vector<DatabaseItem>& items, const std::vector<std::uint32_t>& appended, std::string_view icon) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < appended.size(); ++k) {
    if (k + kAhead < appended.size()) __builtin_prefetch(&items[appended[k + kAhead]].icon);
    items[appended[k]].icon = icon;
  }
}

void AppendRows(const WorkingDatabase& db, const std::vector<std::uint32_t>& appended, RowKind kind,
                ReportList& list) {
  list.reserve(list.size() + appended.size());
  for (const std::uint32_t index : appended) {
    const DatabaseItem& item = db.Items()[index];
    list.push_back({ReportKey(static_cast<int>(index) + 1), RowText(item, kind).str(), std::string(RowIcon(kind)),
                    item.serial, item.fields[kDosName]});
  }
}

}  // namespace brannoc::detail
