#pragma once

#include "core/database/working_database.h"

namespace brannoc {

enum class SortOrder : int { Ascending = 0, Descending = 1 };

// The sort state of the main list.
struct SortState {
  int sortColumn = 0;  // 0-based
  SortOrder order = SortOrder::Ascending;
  bool autoSort = false;  // on: the list is kept ordered by sortColumn and order
};

// One click on the header of column (1-based): reverses the order when it is already the
// sort column, turns automatic sorting on and sorts the rows by that column's text,
// without regard to case; rows with equal texts keep their relative order.
void Sort_By_Column(WorkingDatabase& db, SortState& state, int column);

// Adding commands call this before they append: rows stay where they are, new rows go to
// the end; the header mark stays as it was.
inline void TurnAutoSortOff(SortState& state) { state.autoSort = false; }

// Whether header position p (0-based) shows the sort arrow; the arrow's picture is the
// image numbered by the sort order (0 up, 1 down).
inline bool HeaderMarked(const SortState& state, int p) { return p == state.sortColumn; }

}  // namespace brannoc
