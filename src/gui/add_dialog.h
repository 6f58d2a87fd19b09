#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/database/sorting.h"
#include "gui/twips.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brannoc::gui {

class DatabaseModel;

// The six columns of a row typed by hand, as typed.
struct NewItem {
  std::string dosName = "MS_Name";
  std::string length = "0";
  std::string crc32Files = "FFFFFFFF";
  std::string zxName;
  std::string setName;
  std::string comment;
};

// Appends the row at the end of the list, then writes, in this order, the ZX81 name, the
// length, the file CRC-32, the set name and the comment. Nothing is checked. The comment
// loses its line breaks as an edited one does: a break would split the row's DAT entry
// line, and the file would no longer read back as it was saved. Gives the new position.
int AppendNewItem(DatabaseModel& model, const NewItem& item);

// FrmAudit3, "Add an item": all columns of one new row. It adds nothing itself; the add
// command appends what it gives when "Add item..." closed it.
class FrmAudit3 : public QDialog {
  Q_OBJECT

 public:
  // itemNumber: the position the new row will take (the number of rows plus one).
  explicit FrmAudit3(int itemNumber, QWidget* owner = nullptr);

  // Whether "Add item..." closed the dialog.
  bool Added() const { return added_; }
  NewItem Typed() const;

 private:
  void BuildControls();
  void OK_Click();

  Twips twips_;
  bool added_ = false;

  QLineEdit* itemN_ = nullptr;
  QLineEdit* msName_ = nullptr;
  QLineEdit* length_ = nullptr;
  QLineEdit* crc32_ = nullptr;
  QPlainTextEdit* fCom_ = nullptr;
  QLineEdit* zxName_ = nullptr;
  QLineEdit* merge_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// "Add an Item...": turns automatic sorting off (also when the dialog adds nothing), shows
// FrmAudit3 and waits; "Add item..." appends the row through the model, then
// refreshItemCount runs so that the label counts the new row. "Exit.", Escape and the
// close box add nothing.
void RunAddItem(QWidget* owner, DatabaseModel& model, SortState& sort, const std::function<void()>& refreshItemCount);

}  // namespace brannoc::gui
