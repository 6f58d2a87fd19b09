#pragma once

// Shared machinery of the pair checks: they compare every item with every other, and this
// gives them the same results from groups of equal values and dense per-item numbers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "core/database/working_database.h"
#include "core/huge_pages.h"
#include "core/text_arena.h"
#include "core/verify/name_checks.h"
#include "core/verify/report_row.h"

namespace brannoc::detail {

// A 64-bit hash of a text: XXH3, made for short keys like the items' texts.
std::uint64_t HashText(std::string_view text);

// A hash map for a million items and more.
template <class K, class V>
using LargeHashMap = absl::flat_hash_map<K, V, absl::Hash<K>, std::equal_to<K>, HugePageAllocator<std::pair<const K, V>>>;

// Dense numbers 0, 1, 2, ... for distinct texts: equal texts, equal numbers. A text of exactly
// eight upper-case hexadecimal digits (every CRC-32 the program writes) is its 32-bit value,
// a one-to-one match, so those are numbered by value without hashing or comparing text; every
// other text by its 64-bit hash, and only the rare text whose hash an earlier, different text
// has by the text itself. Texts are viewed, not copied: they must outlive the numbers' table.
class TextIds {
 public:
  static constexpr std::uint32_t kMissing = 0xffffffffU;
  using Hasher = std::uint64_t (*)(std::string_view);

  // hasher is replaceable so that tests can make every text collide.
  explicit TextIds(std::size_t expected = 0, Hasher hasher = &HashText);

  std::uint32_t Find(std::string_view text) const;
  // The text's number, a new one (Count() - 1) when the text is new.
  std::uint32_t Insert(std::string_view text);
  std::uint32_t Count() const { return count_; }

  // Numbers the given column of every item; items[i] gets the i-th number.
  std::vector<std::uint32_t> InsertColumn(const std::vector<DatabaseItem>& items, int column);

 private:
  struct TextHash {
    Hasher hasher;
    std::size_t operator()(std::string_view text) const { return static_cast<std::size_t>(hasher(text)); }
  };
  struct HashEntry {
    std::uint32_t id;
    std::uint32_t text;  // index into firstText_
  };

  // What table holds for key; fresh, with the next number, when key is new.
  template <class Table, class Key, class Value>
  const Value& Add(Table& table, const Key& key, const Value& fresh);
  std::uint32_t AddValue(std::uint32_t value);
  // The entry of text's hash, with text as its first text when the hash is new.
  const HashEntry& AddHash(std::uint64_t hash, std::string_view text);

  Hasher hasher_;
  std::size_t expected_;
  LargeHashMap<std::uint32_t, std::uint32_t> byValue_;
  LargeHashMap<std::uint64_t, HashEntry> byHash_;
  std::vector<std::string_view> firstText_;  // the first text met of each hash
  // The texts whose hash an earlier, different text has.
  absl::flat_hash_map<std::string_view, std::uint32_t, TextHash> sharedHash_;
  std::uint32_t count_ = 0;
};

// True, with its value, for a text of exactly eight digits 0-9 and A-F.
bool CrcValue(std::string_view text, std::uint32_t& value);

// The numbers of one column's texts, item by item.
struct ColumnIds {
  std::vector<std::uint32_t> idOf;           // per 0-based index
  std::uint32_t count = 0;                   // distinct texts
  std::uint32_t emptyId = TextIds::kMissing;  // the number of "", when some item has it
};

ColumnIds IdsOfColumn(const std::vector<DatabaseItem>& items, int column, TextIds::Hasher hasher = &HashText);

// The items that share a column's text with at least one other item, group by group.
struct ValueGroups {
  static constexpr std::uint32_t kAlone = 0xffffffffU;
  std::vector<std::uint32_t> groupOf;  // per 0-based index: its group, or kAlone
  std::vector<std::uint32_t> start;    // group g holds members[start[g]] .. members[start[g + 1] - 1]
  std::vector<std::uint32_t> members;  // 0-based indices, in position order within each group
};

ValueGroups GroupByIds(const ColumnIds& ids);
ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column);

// What a report list already holds: the DOS names its rows name, as numbers of the items'
// DOS names, and the positions its keys give. Seeded from the list as it stands, then kept up
// to date as rows are appended. A row naming a DOS name no item has can never stop a pass,
// so only the items' names need numbers.
class ListedIndex {
 public:
  ListedIndex(const ReportList& list, const std::vector<DatabaseItem>& items, const ColumnIds& dosIds);
  ListedIndex(const ListedIndex&) = delete;
  ListedIndex& operator=(const ListedIndex&) = delete;

  bool HasNameOf(std::uint32_t index) const { return names_[dosIds_.idOf[index]] != 0; }
  bool HasPosition(std::size_t position) const { return position < positions_.size() && positions_[position] != 0; }
  void Add(std::uint32_t index) {
    names_[dosIds_.idOf[index]] = 1;
    positions_[static_cast<std::size_t>(index) + 1] = 1;
  }

 private:
  const ColumnIds& dosIds_;
  std::vector<char> names_;      // per DOS-name number
  std::vector<char> positions_;  // per 1-based position
};

// The positions that a report list's keys give, as flags per 1-based position.
std::vector<char> KeyedPositions(const ReportList& list, std::size_t itemCount);

// The inner passes of a pair check, for every item I in position order: the partners J of
// I's group in position order, skipping I, until a partner's DOS name is already listed or
// stop(J) holds; every other partner is appended. Only appends grow the listed names, so the
// passes together take time in proportion to the items and the rows appended. Gives the
// 0-based indices of the appended items, in the order they were appended.
template <class Stop>
std::vector<std::uint32_t> RunPairPasses(std::size_t itemCount, const ValueGroups& groups, ListedIndex& listed,
                                         Stop stop) {
  std::vector<std::uint32_t> appended;
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    const std::uint32_t group = groups.groupOf[i];
    if (group == ValueGroups::kAlone) continue;
    for (std::uint32_t m = groups.start[group]; m < groups.start[group + 1]; ++m) {
      const std::uint32_t j = groups.members[m];
      if (j == i) continue;
      if (listed.HasNameOf(j)) break;
      if (stop(j)) break;
      appended.push_back(j);
      listed.Add(j);
    }
  }
  return appended;
}

// Marks each appended item with the check's icon. The items lie scattered over a large table,
// so each is fetched some rows ahead of its turn.
void MarkItems(std::vector<DatabaseItem>& items, const std::vector<std::uint32_t>& appended, std::string_view icon);

// Appends the rows of the appended items, with their texts, to a list.
void AppendRows(const WorkingDatabase& db, const std::vector<std::uint32_t>& appended, RowKind kind,
                ReportList& list);

// The checks, each given what its list already holds (the verification shares the numbers
// of the items' DOS names, which none of the checks changes, among the lists' indexes). Each
// marks the items it lists and gives their 0-based indices in the order it appended them.
std::vector<std::uint32_t> FileCrcCheck(WorkingDatabase& db, ListedIndex& listed);
// inFileReport: flags per 1-based position, for the keys that `Report1A` holds.
std::vector<std::uint32_t> BasicCrcCheck(WorkingDatabase& db, const std::vector<char>& inFileReport,
                                         ListedIndex& listed);
std::vector<std::uint32_t> ZxNameCheck(WorkingDatabase& db, ListedIndex& listed);
std::vector<std::uint32_t> LengthCheck(WorkingDatabase& db);

// The DOS-name check, also giving the numbers of the DOS names it leaves on the items.
std::vector<DosRename> RenameDuplicateDosNames(WorkingDatabase& db, const SeriesAskFunction& ask, ColumnIds& finalIds);

// An AskFunction as a SeriesAskFunction whose every question is shown.
SeriesAskFunction EachShown(const AskFunction& ask);

}  // namespace brannoc::detail
