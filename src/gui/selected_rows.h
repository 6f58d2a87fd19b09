#pragma once

#include <cstddef>
#include <vector>

class QItemSelectionModel;

namespace brannoc::gui {

// The selected rows of a flat list of rowCount rows, 0-based, ascending, each once. Read
// range by range: a selection of all rows is one range, not a million indexes.
std::vector<std::size_t> SelectedRows(const QItemSelectionModel& selection, std::size_t rowCount);

}  // namespace brannoc::gui
