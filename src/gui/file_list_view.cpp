#include "gui/file_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "gui/icons.h"

namespace brannoc::gui {

double FitSortColumnWidth(double captionTwips, double columnTwips) {
  const long w = std::lround(captionTwips);
  const long needed = w + w / 2;
  return columnTwips < static_cast<double>(needed) ? static_cast<double>(needed) : columnTwips;
}

SortHeader::SortHeader(const SortState& state, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), state_(state) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setSortIndicatorShown(false);
}

void SortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader option;
  initStyleOption(&option);
  initStyleOptionForIndex(&option, logicalIndex);
  option.rect = rect;
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

  QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
  const QString caption = option.text;
  const bool right = option.textAlignment & Qt::AlignRight;
  painter->save();
  painter->setClipRect(rect.adjusted(1, 0, -1, 0));
  if (Marked(logicalIndex)) {
    // The caption keeps its text and alignment; the arrow stands just after it.
    const QPixmap arrow = SortArrowPixmap(state_.order);
    constexpr int kGap = 4;
    const int captionWidth = option.fontMetrics.horizontalAdvance(caption);
    int arrowLeft;
    if (right) {
      arrowLeft = label.right() - arrow.width() + 1;
      label.setRight(arrowLeft - kGap);
    } else {
      arrowLeft = label.left() + std::min(captionWidth, label.width()) + kGap;
    }
    painter->drawPixmap(arrowLeft, label.top() + (label.height() - arrow.height()) / 2, arrow);
  }
  style()->drawItemText(painter, label, static_cast<int>(option.textAlignment) | Qt::AlignVCenter, palette(),
                        isEnabled(), caption, QPalette::ButtonText);
  painter->restore();
}

FileListView::FileListView(const SortState& state, QWidget* parent)
    : QTableView(parent), header_(new SortHeader(state, this)) {
  setObjectName(QStringLiteral("File_List"));
  setHorizontalHeader(header_);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_->setStretchLastSection(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setShowGrid(false);
  setWordWrap(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (event->button() == Qt::RightButton) emit RightButtonPressed(event->globalPosition().toPoint());
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace) {
    emit BackspacePressed();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

QModelIndex FileListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if ((action == MoveHome || action == MoveEnd) && model() != nullptr && model()->rowCount() > 0) {
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
  }
  return QTableView::moveCursor(action, modifiers);
}

}  // namespace brannoc::gui
