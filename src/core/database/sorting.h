#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

enum class SortOrder : int { Ascending = 0, Descending = 1 };

// The sort state of the main list.
struct SortState {
  int sortColumn = 0;  // 0-based
  SortOrder order = SortOrder::Ascending;
  bool autoSort = false;  // on: the list is kept ordered by sortColumn and order
};

// One click on the header of column (1-based, 1 to 6): reverses the order when it is already
// the sort column, turns automatic sorting on and sorts the rows by that column's text,
// without regard to case; rows with equal texts keep their relative order. Because the sort
// column starts at 0, the first click on column 1 sorts descending. A column number outside
// 1 to 6 changes nothing. Gives what SortRows gives.
std::vector<std::uint32_t> Sort_By_Column(WorkingDatabase& db, SortState& state, int column);

// Orders the rows by the text of a column (0-based), comparing letters without regard to
// case; rows with equal texts keep their relative order in either direction. Gives, for each
// new place, the 0-based index the row had before; empty when no row moved for certain (a
// column outside 0 to 5, fewer than two rows).
std::vector<std::uint32_t> SortRows(WorkingDatabase& db, int column, SortOrder order);

// SortRows in two halves, so that the first, which only reads the rows and takes most of
// the time, may run beside a window that keeps drawing them: the order the rows would take
// (what SortRows gives), then the rows put in that order.
std::vector<std::uint32_t> SortedOrder(const std::vector<DatabaseItem>& items, int column, SortOrder order);
void ApplyOrder(WorkingDatabase& db, const std::vector<std::uint32_t>& from);

// The sort state after one click on the header of column (1-based), as Sort_By_Column
// leaves it; false, and nothing changed, for a column outside 1 to 6.
bool AdvanceSortState(SortState& state, int column);

// While automatic sorting is on, a row whose text changed goes back to its sorted place:
// the desktop program calls this after an edit. Does nothing while it is off.
void KeepSorted(WorkingDatabase& db, const SortState& state);

// Text order of the sort: bytes compared with ASCII letters folded to lower case; other
// bytes (UTF-8 sequences included) by their value.
int CompareWithoutCase(std::string_view a, std::string_view b);

// Adding commands call this before they append: rows stay where they are, new rows go to
// the end; the header mark stays as it was.
inline void TurnAutoSortOff(SortState& state) { state.autoSort = false; }

// Whether header position p (0-based) shows the sort arrow; the arrow's picture is the
// image numbered by the sort order (0 up, 1 down).
inline bool HeaderMarked(const SortState& state, int p) { return p == state.sortColumn; }

// The header image shown on the marked header: 0 the upward arrow, 1 the downward arrow.
inline int SortMarkImage(const SortState& state) { return static_cast<int>(state.order); }

}  // namespace brannoc
