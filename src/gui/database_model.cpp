#include "gui/database_model.h"

#include <QPixmap>
#include <algorithm>
#include <vector>

#include "core/database/row_filter.h"
#include "gui/icons.h"
#include "gui/program_look.h"

namespace brannoc::gui {

DatabaseModel::DatabaseModel(WorkingDatabase& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

int DatabaseModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || resetOpen_) return 0;
  return Filtered() ? static_cast<int>(shown_.size()) : db_.ItemCount();
}

const DatabaseItem& DatabaseModel::ItemAt(int row) const {
  return db_.Items()[Filtered() ? shown_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row)];
}

int DatabaseModel::RowOfPosition(int position) const {
  if (!Filtered()) return position - 1;
  const auto index = static_cast<std::uint32_t>(position - 1);
  const auto found = std::lower_bound(shown_.begin(), shown_.end(), index);
  return found != shown_.end() && *found == index ? static_cast<int>(found - shown_.begin()) : -1;
}

void DatabaseModel::Refilter() {
  if (Filtered()) shown_ = FilterRows(db_.Items(), filterText_);
}

void DatabaseModel::SetFilter(const std::string& text) {
  beginResetModel();
  if (text.empty()) {
    shown_.clear();
    shown_.shrink_to_fit();
  } else if (Filtered() && text.size() > filterText_.size() && text.compare(0, filterText_.size(), filterText_) == 0) {
    shown_ = FilterRows(db_.Items(), text, shown_);
  } else {
    shown_ = FilterRows(db_.Items(), text);
  }
  filterText_ = text;
  endResetModel();
}

int DatabaseModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

Qt::Alignment DatabaseModel::ColumnAlignment(int column) {
  const bool right = column == kLength || column == kCrc32Files || column == kCrc32Basic;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant DatabaseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
  const DatabaseItem& item = ItemAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(item.fields[static_cast<std::size_t>(index.column())]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ColumnAlignment(index.column()));
    case Qt::DecorationRole:
      // The small icon belongs to the row and shows beside its first column; rows without
      // one keep its room, so that the names stand in one line.
      if (index.column() == kDosName) {
        const QPixmap picture = item.icon.empty() ? QPixmap() : SmallIconPixmap(item.icon);
        return picture.isNull() ? BlankIcon() : picture;
      }
      return {};
    case Qt::ToolTipRole:
      // Where the row's bytes came from: the file, and the place inside a container.
      if (index.column() == kDosName && !item.origin.Empty()) return QString::fromStdString(item.origin.Text());
      // The first lines of the program, read when the pointer rests on the comment.
      if (index.column() == kComments) {
        const QString listing = ListingToolTip(item);
        return listing.isEmpty() ? QVariant() : QVariant(listing);
      }
      return {};
    default:
      return {};
  }
}

QVariant DatabaseModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const std::string_view header = kColumnHeaders[static_cast<std::size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ColumnAlignment(section));
    default:
      return {};
  }
}

Qt::ItemFlags DatabaseModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void DatabaseModel::ResetWith(const std::function<void()>& change) {
  beginResetModel();
  change();
  Refilter();
  endResetModel();
}

void DatabaseModel::EndReset() {
  resetOpen_ = false;
  Refilter();
  endResetModel();
}

void DatabaseModel::SortByColumn(SortState& state, int column) {
  if (!AdvanceSortState(state, column)) return;
  ApplySort(SortedOrder(db_.Items(), state.sortColumn, state.order));
}

void DatabaseModel::ApplySort(const std::vector<std::uint32_t>& from) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  ApplyOrder(db_, from);
  // Persistent indexes (selection, current row) follow their rows to their new places.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::uint32_t> placeOf;
  if (!from.empty() && (!before.isEmpty() || Filtered())) {
    placeOf.resize(from.size());
    for (std::size_t place = 0; place < from.size(); ++place) placeOf[from[place]] = static_cast<std::uint32_t>(place);
  }
  // The rows shown stay those shown, now in their new order.
  std::vector<std::uint32_t> oldShown;
  if (Filtered() && !placeOf.empty()) {
    oldShown = std::move(shown_);
    shown_.clear();
    shown_.reserve(oldShown.size());
    for (const std::uint32_t index : oldShown) shown_.push_back(placeOf[index]);
    std::sort(shown_.begin(), shown_.end());
  }
  if (!placeOf.empty() && !before.isEmpty()) {
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
      const std::size_t oldIndex = Filtered() ? oldShown[static_cast<std::size_t>(old.row())] : static_cast<std::size_t>(old.row());
      after.push_back(index(RowOfPosition(static_cast<int>(placeOf[oldIndex]) + 1), old.column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DatabaseModel::AppendItem(std::string dosName) {
  // A row the user adds is shown, filter or not, until the filter changes.
  const int row = rowCount();
  beginInsertRows({}, row, row);
  const int position = db_.AppendItem(std::move(dosName));
  if (Filtered()) shown_.push_back(static_cast<std::uint32_t>(position - 1));
  endInsertRows();
  return position;
}

void DatabaseModel::SetField(int position, int column, std::string text) {
  db_.SetField(position, column, std::move(text));
  const int row = RowOfPosition(position);
  if (row < 0) return;
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed);
}

void DatabaseModel::SetSmallIcon(int position, std::string key) {
  db_.SetSmallIcon(position, std::move(key));
  const int row = RowOfPosition(position);
  if (row < 0) return;
  const QModelIndex changed = index(row, kDosName);
  emit dataChanged(changed, changed, {Qt::DecorationRole});
}

}  // namespace brannoc::gui
