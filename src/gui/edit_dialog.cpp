#include "gui/edit_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/database_model.h"
#include "gui/dialog_controls.h"

namespace brannoc::gui {

namespace {

using namespace Qt::StringLiterals;

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

}  // namespace

std::string CutCrLF(const std::string& Svalue) {
  std::string kept;
  kept.reserve(Svalue.size());
  for (const char c : Svalue) {
    if (c != '\r' && c != '\n') kept += c;
  }
  return kept;
}

void StoreItemEdit(DatabaseModel& model, int position, const ItemEdit& edit) {
  model.SetField(position, kComments, CutCrLF(edit.comment));
  model.SetField(position, kZxName, edit.zxName);
  model.SetField(position, kCrc32Basic, edit.setName);
}

FrmAudit2::FrmAudit2(const WorkingDatabase& db, int editIndex, QWidget* owner)
    : QDialog(owner), twips_(Twips::OfPrimaryScreen()), editIndex_(editIndex) {
  setObjectName(u"FrmAudit2"_s);
  setWindowTitle(u"Edit an Item  in your  current Database."_s);
  BuildControls();
  Form_Load(db);
}

void FrmAudit2::BuildControls() {
  const Twips& t = twips_;
  setFont(DialogFont(u"MS Sans Serif"_s, 8, false));
  // Frame1 reaches past the designed width and height; the window grows to hold it whole.
  MakeFixedDialog(this, QSize(t.X(10245), t.Y(2370)));

  QGroupBox* frame2 = PlaceFrame(this, u"Frame2"_s, u"File info."_s, t.Rect(90, 75, 10065, 615));
  PlaceLabel(frame2, u"Item Number :"_s, t.Rect(120, 240, 1065, 225), kRight);
  itemN_ = PlaceLineEdit(frame2, u"Item_N"_s, t.Rect(1200, 210, 855, 285));
  itemN_->setReadOnly(true);
  PlaceLabel(frame2, u"MS Name:"_s, t.Rect(2130, 240, 855, 225), kRight);
  msName_ = PlaceLineEdit(frame2, u"MS_Name"_s, t.Rect(3000, 210, 2085, 285));
  msName_->setReadOnly(true);
  PlaceLabel(frame2, u"File lenght:"_s, t.Rect(5160, 240, 855, 225), kRight);
  fLen_ = PlaceLabel(frame2, QString(), t.Rect(6060, 225, 1005, 255), Qt::AlignCenter);
  fLen_->setObjectName(u"F_Len"_s);
  PlaceLabel(frame2, u" Bytes."_s, t.Rect(7080, 240, 525, 225));
  PlaceLabel(frame2, u"CRC32:"_s, t.Rect(7620, 240, 615, 225), kRight);
  crc32_ = PlaceLabel(frame2, QString(), t.Rect(8280, 225, 1455, 255), Qt::AlignCenter);
  crc32_->setObjectName(u"CRC32"_s);
  for (QLabel* shown : {fLen_, crc32_}) {
    shown->setFont(DialogFont(u"Arial"_s, 9.75, true));
    SetTextColours(shown, QColor(255, 255, 0), QColor(64, 64, 64));
  }

  PlaceLabel(this, u"File comment: (full name of the game (1 line only.)"_s, t.Rect(90, 720, 6075, 225));
  fCom_ = PlaceTextBox(this, u"F_COM"_s, t.Rect(90, 930, 10065, 675));
  PlaceLabel(this, u"ZX81 name :"_s, t.Rect(60, 1830, 945, 225), kRight);
  zxName_ = PlaceLineEdit(this, u"Zx_Name"_s, t.Rect(1020, 1800, 2985, 285));
  QLabel* setName = PlaceLabel(this, u"Set name : (variants)  "_s, t.Rect(4095, 1830, 765, 435),
                               Qt::AlignHCenter | Qt::AlignTop);
  setName->setWordWrap(true);
  merge_ = PlaceLineEdit(this, u"Merge"_s, t.Rect(4920, 1800, 2085, 285));
  merge_->setToolTip(u"CRC32 BASIC or a groupe name."_s);

  QGroupBox* frame1 = PlaceFrame(this, u"Frame1"_s, QString(), t.Rect(7110, 1650, 3090, 675));
  ok_ = PlaceButton(frame1, u"OK"_s, u"Next item..."_s, t.Rect(30, 150, 1005, 435));
  command1_ = PlaceButton(frame1, u"Command1"_s, u"Ignore this item."_s, t.Rect(1035, 150, 1005, 435));
  cancel_ = PlaceButton(frame1, u"Cancel"_s, u"Exit All items."_s, t.Rect(2040, 150, 1005, 435));
  connect(ok_, &QPushButton::clicked, this, [this] { OK_Click(); });
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel_Click(); });

  setTabOrder(fCom_, zxName_);
  setTabOrder(zxName_, merge_);
  setTabOrder(merge_, ok_);
  setTabOrder(ok_, command1_);
  setTabOrder(command1_, cancel_);
  WidenToFitLabels(this);
}

void FrmAudit2::Form_Load(const WorkingDatabase& db) {
  itemN_->setText(QString::number(editIndex_));
  SetLineText(msName_, QText(db.GetField(editIndex_, kDosName)));
  fLen_->setText(QText(db.GetField(editIndex_, kLength)));
  crc32_->setText(QText(db.GetField(editIndex_, kCrc32Files)));
  fCom_->setPlainText(QText(db.GetField(editIndex_, kComments)));
  SetLineText(zxName_, QText(db.GetField(editIndex_, kZxName)));
  SetLineText(merge_, QText(db.GetField(editIndex_, kCrc32Basic)));
  fCom_->setFocus();
}

ItemEdit FrmAudit2::Edited() const {
  return ItemEdit{StdText(fCom_->toPlainText()), StdText(zxName_->text()), StdText(merge_->text())};
}

void FrmAudit2::OK_Click() {
  choice_ = EditChoice::Next;
  done(QDialog::Accepted);
}

void FrmAudit2::Command1_Click() {
  choice_ = EditChoice::Ignore;
  done(QDialog::Rejected);
}

void FrmAudit2::Cancel_Click() {
  choice_ = EditChoice::ExitAll;
  done(QDialog::Rejected);
}

// The close box only skips the item.
void FrmAudit2::reject() { Command1_Click(); }

// Escape presses "Exit All items.", the cancel button.
void FrmAudit2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    cancel_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void RunEditWalk(QWidget* owner, DatabaseModel& model, const std::vector<int>& selectedPositions) {
  bool editStop = false;  // Edit_Stop
  for (const int position : selectedPositions) {
    if (position < 1 || position > model.Database().ItemCount()) continue;
    FrmAudit2 dialog(model.Database(), position, owner);
    CentreOnScreen(&dialog);
    dialog.exec();
    switch (dialog.Choice()) {
      case EditChoice::Next:
        StoreItemEdit(model, position, dialog.Edited());
        break;
      case EditChoice::ExitAll:
        editStop = true;
        break;
      case EditChoice::Ignore:
        break;
    }
    if (editStop) break;
  }
}

}  // namespace brannoc::gui
