#include "gui/database_model.h"

#include <QPixmap>
#include <vector>

#include "gui/icons.h"
#include "gui/program_look.h"

namespace brannoc::gui {

DatabaseModel::DatabaseModel(WorkingDatabase& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

int DatabaseModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : db_.ItemCount();
}

int DatabaseModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

Qt::Alignment DatabaseModel::ColumnAlignment(int column) {
  const bool right = column == kLength || column == kCrc32Files || column == kCrc32Basic;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant DatabaseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= db_.ItemCount() || index.column() >= kColumnCount) return {};
  const DatabaseItem& item = db_.Items()[static_cast<std::size_t>(index.row())];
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
  endResetModel();
}

void DatabaseModel::SortByColumn(SortState& state, int column) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const std::vector<std::uint32_t> from = Sort_By_Column(db_, state, column);
  // Persistent indexes (selection, current row) follow their rows to their new places.
  const QModelIndexList before = persistentIndexList();
  if (!from.empty() && !before.isEmpty()) {
    std::vector<int> placeOf(from.size());
    for (std::size_t place = 0; place < from.size(); ++place) placeOf[from[place]] = static_cast<int>(place);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) after.push_back(index(placeOf[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DatabaseModel::AppendItem(std::string dosName) {
  const int row = db_.ItemCount();
  beginInsertRows({}, row, row);
  const int position = db_.AppendItem(std::move(dosName));
  endInsertRows();
  return position;
}

void DatabaseModel::SetField(int position, int column, std::string text) {
  db_.SetField(position, column, std::move(text));
  const QModelIndex changed = index(position - 1, column);
  emit dataChanged(changed, changed);
}

void DatabaseModel::SetSmallIcon(int position, std::string key) {
  db_.SetSmallIcon(position, std::move(key));
  const QModelIndex changed = index(position - 1, kDosName);
  emit dataChanged(changed, changed, {Qt::DecorationRole});
}

}  // namespace brannoc::gui
