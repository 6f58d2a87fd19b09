#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "gui/twips.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brannoc::gui {

class DatabaseModel;

// The text without its carriage returns and line feeds, nothing put in their place: two
// typed lines AB and CD become ABCD.
std::string CutCrLF(const std::string& Svalue);

// The three columns the edit dialog changes, as typed.
struct ItemEdit {
  std::string comment;
  std::string zxName;
  std::string setName;  // the BASIC CRC-32 column, or a group name
};

// Writes an edit into the row at position, in this order: the comment without line
// breaks, the ZX81 name, the set name. The DOS name, length and file CRC-32 stay.
void StoreItemEdit(DatabaseModel& model, int position, const ItemEdit& edit);

// How the user left the edit dialog.
enum class EditChoice {
  Ignore,   // "Ignore this item." or the close box: the row stays as it was
  Next,     // "Next item...": store the changes
  ExitAll,  // "Exit All items." or Escape: the row stays, the walk ends
};

// FrmAudit2: one row of the working database shown for editing. It reads the row at
// Edit_Index when it is built and writes nothing itself: the walk stores what it gives.
class FrmAudit2 : public QDialog {
  Q_OBJECT

 public:
  FrmAudit2(const WorkingDatabase& db, int editIndex, QWidget* owner = nullptr);

  EditChoice Choice() const { return choice_; }
  // What the three editable boxes hold now.
  ItemEdit Edited() const;

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void Form_Load(const WorkingDatabase& db);
  void OK_Click();
  void Command1_Click();
  void Cancel_Click();

  Twips twips_;
  int editIndex_;
  EditChoice choice_ = EditChoice::Ignore;

  QLineEdit* itemN_ = nullptr;
  QLineEdit* msName_ = nullptr;
  QLabel* fLen_ = nullptr;
  QLabel* crc32_ = nullptr;
  QPlainTextEdit* fCom_ = nullptr;
  QLineEdit* zxName_ = nullptr;
  QLineEdit* merge_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Edit_Walk, "Edit this Entry...": shows FrmAudit2 once for every selected row, in list
// order, and waits for each; "Next item..." stores that row's changes through the model
// (so the list redraws it), "Exit All items." ends the walk. selectedPositions are
// 1-based and ascending, as MainWindow::SelectedPositions gives them; positions outside
// the list are skipped. No row is added, removed or moved.
void RunEditWalk(QWidget* owner, DatabaseModel& model, const std::vector<int>& selectedPositions);

}  // namespace brannoc::gui
