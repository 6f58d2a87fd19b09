#include "gui/selected_rows.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace brannoc::gui {

std::vector<std::size_t> SelectedRows(const QItemSelectionModel& selection, std::size_t rowCount) {
  // Ranges may overlap: the marks count each row once and give them in order.
  std::vector<char> marked(rowCount, 0);
  std::size_t count = 0;
  for (const QItemSelectionRange& range : selection.selection()) {
    if (range.parent().isValid() || range.bottom() < 0) continue;
    const auto last = std::min(static_cast<std::size_t>(range.bottom()) + 1, rowCount);
    for (auto row = static_cast<std::size_t>(std::max(range.top(), 0)); row < last; ++row) {
      count += marked[row] == 0 ? 1 : 0;
      marked[row] = 1;
    }
  }
  std::vector<std::size_t> rows;
  rows.reserve(count);
  for (std::size_t row = 0; row < rowCount; ++row) {
    if (marked[row] != 0) rows.push_back(row);
  }
  return rows;
}

}  // namespace brannoc::gui
