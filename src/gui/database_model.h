#pragma once

#include <QAbstractTableModel>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/sorting.h"
#include "core/database/working_database.h"

namespace brannoc::gui {

// The header texts of File_List, in column order.
inline constexpr std::array<std::string_view, kColumnCount> kColumnHeaders = {
    "DOS Name:", "ZX Name:", "Length:", "Crc32(Files):", "Crc32(Basic):", "Comments:"};

// The one table model over the working database: row r is position r + 1, column c is
// field c; while a filter is set, the rows are the positions it keeps, in list order. It
// never copies the rows; every change of the database goes through it, or through a bulk
// change that ends in one reset (after which the filter is applied again).
class DatabaseModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DatabaseModel(WorkingDatabase& db, QObject* parent = nullptr);

  WorkingDatabase& Database() { return db_; }
  const WorkingDatabase& Database() const { return db_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Runs change on the database as one reset: views forget rows, selection and current row.
  void ResetWith(const std::function<void()>& change);
  // The same reset in two halves, for changes that span more than one call; between them
  // the views hold no row and ask for none.
  // While such a reset is open the model shows no row: the database may be changing on
  // another thread (the verification), and a view that draws meanwhile must not read it.
  void BeginReset() {
    beginResetModel();
    resetOpen_ = true;
  }
  void EndReset();

  // One column-header click: Sort_By_Column on the database. Selected rows and the current
  // row follow their items to their new places.
  void SortByColumn(SortState& state, int column);
  // The second half of such a sort: the rows put in the order SortedOrder gave for them.
  void ApplySort(const std::vector<std::uint32_t>& from);

  // Single changes, each told to the views as it happens.
  int AppendItem(std::string dosName);
  void SetField(int position, int column, std::string text);
  void SetSmallIcon(int position, std::string key);

  static Qt::Alignment ColumnAlignment(int column);

  // Shows only the rows that text keeps (every row for an empty text), as one reset. A text
  // that extends the current one looks only at the rows shown now.
  void SetFilter(const std::string& text);
  const std::string& FilterText() const { return filterText_; }
  bool Filtered() const { return !filterText_.empty(); }

  // The position (from 1) of the row shown at row, and the row that shows position (-1
  // when the filter hides it).
  int PositionOfRow(int row) const { return Filtered() ? static_cast<int>(shown_[static_cast<std::size_t>(row)]) + 1 : row + 1; }
  int RowOfPosition(int position) const;

 private:
  const DatabaseItem& ItemAt(int row) const;
  void Refilter();

  WorkingDatabase& db_;
  std::string filterText_;
  std::vector<std::uint32_t> shown_;  // while filtered: the 0-based indexes shown, ascending
  bool resetOpen_ = false;
};

}  // namespace brannoc::gui
