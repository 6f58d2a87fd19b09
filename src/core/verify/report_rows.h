#pragma once

// The report lists as the verification keeps them: each row refers to the item it was written
// for and to the check that wrote it, and its key, text and icon are formed from those when the
// row is shown or printed. A collection of a million items gives about as many rows, twice
// over with the combined list; a handful of bytes each keeps them well below the items' own
// size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/huge_pages.h"
#include "core/verify/report_row.h"

namespace brannoc {

// The items that report rows were written for, by their 0-based index when the checks ran.
// The rows read their texts from the items, so the working database must not change while
// they are shown, except through Remove: the items it takes out are kept here, so that the
// rows of other lists that name them still read as they did.
class ReportItems {
 public:
  explicit ReportItems(const WorkingDatabase& db);
  ReportItems(const ReportItems&) = delete;
  ReportItems& operator=(const ReportItems&) = delete;

  // The number of items when the checks ran.
  std::uint32_t Count() const { return count_; }
  const DatabaseItem& Item(std::uint32_t index) const;
  // Asks for the memory an item's row texts are read from, some rows before they are needed:
  // the items lie scattered over a table far larger than the caches.
  void Prefetch(std::uint32_t index) const;

  // Removes from db (the database the checks ran on) those of these items that still stand in
  // it, keeping the others in their order; gives the number removed.
  std::size_t Remove(WorkingDatabase& db, const std::vector<std::uint32_t>& indices);

 private:
  static constexpr std::uint32_t kRemoved = 0x80000000U;

  const WorkingDatabase* db_;
  std::uint32_t count_;
  // Empty until an item is removed; then per index where the item stands now: its index in
  // the database, or kRemoved + its index in removed_.
  std::vector<std::uint32_t> where_;
  std::vector<DatabaseItem> removed_;
};

// A row of a check: the item's index when the checks ran (its key is "K" + index + 1) and the
// kind of check that wrote it.
struct RowRef {
  std::uint32_t item = 0;
  RowKind kind = RowKind::FileCrc;

  bool operator==(const RowRef&) const = default;
};

// A check row with its texts put together; keyed false gives the combined list's copy, which
// has no key and tells the check list it was copied from.
ReportRow MakeReportRow(const DatabaseItem& item, RowRef ref, bool keyed);

// One report list. Rows of the combined list are unkeyed: they show a check row's text and
// icon, and name its item and the check list it was copied from.
class ReportRows {
 public:
  class const_iterator;
  using iterator = const_iterator;
  using value_type = ReportRow;
  using size_type = std::size_t;

  ReportRows() = default;
  ReportRows(std::shared_ptr<ReportItems> items, bool keyed) : items_(std::move(items)), keyed_(keyed) {}

  std::size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  void clear() { refs_.clear(); }

  bool Keyed() const { return keyed_; }
  const RowRef& Ref(std::size_t row) const { return refs_.at(row); }
  const DatabaseItem& ItemOf(std::size_t row) const { return items_->Item(Ref(row).item); }
  // Asks for the memory of a later row's text (rows past the end are ignored).
  void Prefetch(std::size_t row) const {
    if (row < refs_.size()) items_->Prefetch(refs_[row].item);
  }
  // "K" + the item's position when the checks ran; empty in the combined list.
  std::string Key(std::size_t row) const;
  std::string_view Icon(std::size_t row) const { return RowIcon(Ref(row).kind); }
  RowText Text(std::size_t row) const { return {ItemOf(row), Ref(row).kind}; }

  // The row with its texts put together.
  ReportRow operator[](std::size_t row) const;
  ReportRow front() const { return (*this)[0]; }
  const_iterator begin() const;
  const_iterator end() const;

  // For the run that fills the list and the deletion that empties it.
  std::vector<RowRef>& Refs() { return refs_; }
  const std::vector<RowRef>& Refs() const { return refs_; }
  ReportItems* Items() const { return items_.get(); }

 private:
  std::shared_ptr<ReportItems> items_;
  std::vector<RowRef> refs_;
  bool keyed_ = true;
};

// Walks a list's rows with their texts put together, one at a time.
class ReportRows::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = ReportRow;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = ReportRow;

  const_iterator() = default;
  const_iterator(const ReportRows* list, std::size_t row) : list_(list), row_(row) {}
  ReportRow operator*() const { return (*list_)[row_]; }
  const_iterator& operator++() {
    ++row_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator before = *this;
    ++row_;
    return before;
  }
  bool operator==(const const_iterator& other) const { return row_ == other.row_; }

 private:
  const ReportRows* list_ = nullptr;
  std::size_t row_ = 0;
};

inline ReportRows::const_iterator ReportRows::begin() const { return {this, 0}; }
inline ReportRows::const_iterator ReportRows::end() const { return {this, size()}; }

// Lists are equal when their rows read alike: key, text, icon, item serial and DOS name.
bool operator==(const ReportRows& a, const ReportRows& b);
bool operator==(const ReportRows& a, const ReportList& b);

// The five lists of a verification, numbered by ReportId.
struct Reports {
  std::array<ReportRows, kReportListCount> lists;

  ReportRows& operator[](ReportId id) { return lists[static_cast<std::size_t>(id)]; }
  const ReportRows& operator[](ReportId id) const { return lists[static_cast<std::size_t>(id)]; }
};

bool operator==(const std::array<ReportRows, kReportListCount>& a, const std::array<ReportList, kReportListCount>& b);

// The first sixteen bytes of a row's text, as RowText::PrefixKey gives them.
using TextHead = std::array<std::uint64_t, 2>;
using TextHeads = LargeVector<TextHead>;

// Sorts a list ascending by row text, byte by byte; rows with equal texts keep their order.
// Gives the heads of the rows' texts in the new order, on which sorted lists are merged
// without reading their items again.
TextHeads SortReportRows(ReportRows& list);

}  // namespace brannoc
