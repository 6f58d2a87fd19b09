#include "gui/file_pane.h"

#include "core/database/file_listing.h"

namespace brannoc::gui {

FilePane::FilePane(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("Scan_Dir"));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette blue = palette();
  blue.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
  setPalette(blue);
}

void FilePane::Refresh() {
  // A folder that cannot be read lists nothing; the pane reports nothing.
  names_ = ListFiles(directory_, pattern_);
  setUpdatesEnabled(false);
  clear();
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(names_.size()));
  for (const std::string& name : names_) texts.push_back(QString::fromStdString(name));
  addItems(texts);
  setUpdatesEnabled(true);
}

}  // namespace brannoc::gui
