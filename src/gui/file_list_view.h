#pragma once

#include <QHeaderView>
#include <QTableView>

#include "core/database/sorting.h"

namespace brannoc::gui {

// The width in twips that the sort column needs for its caption of captionTwips: the
// caption's width rounded to whole twips, plus half of that, rounded down. A column at least
// that wide keeps columnTwips: the fit never narrows.
double FitSortColumnWidth(double captionTwips, double columnTwips);

// The header of File_List: after the first column click it shows, to the right of the sort
// column's caption only, the arrow of the sort order.
class SortHeader : public QHeaderView {
  Q_OBJECT

 public:
  SortHeader(const SortState& state, QWidget* parent);

  void ShowMarks() {
    marksShown_ = true;
    viewport()->update();
  }
  // Whether section p shows an arrow now.
  bool Marked(int p) const { return marksShown_ && HeaderMarked(state_, p); }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  const SortState& state_;
  bool marksShown_ = false;
};

// File_List: the report list of the working database. A right-button press opens the
// popup menu after the list has handled the press; Backspace deletes the selected rows.
class FileListView : public QTableView {
  Q_OBJECT

 public:
  FileListView(const SortState& state, QWidget* parent);

  SortHeader* Header() const { return header_; }

 signals:
  void RightButtonPressed(const QPoint& globalPos);
  void BackspacePressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Home and End go to the first and last row, as in every list, not along the row.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  SortHeader* header_;
};

}  // namespace brannoc::gui
