#pragma once

// Shared machinery of the pair checks: they compare every item with every other, and this
// gives them the same results from groups of equal values and dense per-item numbers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/name_checks.h"
#include "core/verify/report_row.h"

namespace brannoc::detail {

// A 64-bit hash of a text, eight bytes at a time: the checks hash every item's text, most of
// them a few bytes long.
std::uint64_t HashText(std::string_view text);

// Asks for large pages under a large table: its slots are read in random order, and with small
// pages nearly every read would also miss the address translation cache.
void AdviseHugePages(void* start, std::size_t bytes);

// Zero-filled slots from calloc: the pages of a large table that no key reaches are never
// touched, so an oversized table costs nothing beyond its used part.
template <class T>
struct CallocArray {
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> data;

  void Allocate(std::size_t count) {
    data.reset(static_cast<T*>(std::calloc(count, sizeof(T))));
    if (!data) throw std::bad_alloc();
    AdviseHugePages(data.get(), count * sizeof(T));
  }
  T& operator[](std::size_t i) { return data[i]; }
  const T& operator[](std::size_t i) const { return data[i]; }
};

// An open-addressing table from 32-bit values to numbers.
class ValueTable {
 public:
  static constexpr std::uint32_t kMissing = 0xffffffffU;

  explicit ValueTable(std::size_t expected = 0);

  std::uint32_t Insert(std::uint32_t key, std::uint32_t value);
  std::uint32_t Find(std::uint32_t key) const;
  void Prefetch(std::uint32_t key) const { __builtin_prefetch(&slots_[Home(key)]); }

 private:
  // value + 1 (0 when free) beside its key.
  struct Slot {
    std::uint32_t key;
    std::uint32_t valuePlus1;
  };
  std::size_t Home(std::uint32_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  void Grow();

  CallocArray<Slot> slots_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  unsigned shift_ = 60;
};

// Dense numbers 0, 1, 2, ... for distinct texts: equal texts, equal numbers. A text of exactly
// eight upper-case hexadecimal digits (every CRC-32 the program writes) is its 32-bit value,
// a one-to-one match, so those are numbered by value without hashing or comparing text; every
// other text by its 64-bit hash, in an open-addressing table. Texts are viewed, not copied:
// they must outlive the numbers' table.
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

  // Numbers the given column of every item, in a table that holds nothing yet; items[i]
  // gets the i-th number.
  std::vector<std::uint32_t> InsertColumn(const std::vector<DatabaseItem>& items, int column);

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t idPlus1;  // 0 when free
    std::uint32_t text;     // index into texts_
  };
  static constexpr std::uint32_t kNoText = 0xffffffffU;

  // textIndex, when given, receives the index in texts_ of the text's first holder.
  std::uint32_t InsertHashed(std::string_view text, std::uint64_t hash, bool exact, std::uint32_t* textIndex);
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  void Grow();
  void Clear();
  // One pass over the column; with exact false, an equal hash is taken for an equal text.
  std::vector<std::uint32_t> NumberColumn(const std::vector<DatabaseItem>& items, int column, bool exact,
                                          std::vector<std::uint32_t>* textOf);

  Hasher hasher_;
  std::size_t expected_;
  CallocArray<Slot> slots_;
  std::size_t capacity_ = 0;
  std::size_t mask_ = 0;
  std::vector<std::string_view> texts_;  // the first text met for each hash table entry
  ValueTable values_;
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

// Texts kept at fixed addresses for as long as the arena lives, packed into large blocks
// rather than allocated one by one.
class TextArena {
 public:
  std::string_view Keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t free_ = 0;
};

}  // namespace brannoc::detail
