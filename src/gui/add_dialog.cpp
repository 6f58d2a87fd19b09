#include "gui/add_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/edit_dialog.h"

namespace brannoc::gui {

namespace {

using namespace Qt::StringLiterals;

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

}  // namespace

int AppendNewItem(DatabaseModel& model, const NewItem& item) {
  const int position = model.AppendItem(item.dosName);
  model.SetField(position, kZxName, item.zxName);
  model.SetField(position, kLength, item.length);
  model.SetField(position, kCrc32Files, item.crc32Files);
  model.SetField(position, kCrc32Basic, item.setName);
  model.SetField(position, kComments, CutCrLF(item.comment));
  return position;
}

FrmAudit3::FrmAudit3(int itemNumber, QWidget* owner) : QDialog(owner), twips_(Twips::OfPrimaryScreen()) {
  setObjectName(u"FrmAudit3"_s);
  setWindowTitle(u"Add an item"_s);
  BuildControls();
  const NewItem initial;
  itemN_->setText(QString::number(itemNumber));
  SetLineText(msName_, QText(initial.dosName));
  SetLineText(length_, QText(initial.length));
  SetLineText(crc32_, QText(initial.crc32Files));
  msName_->setFocus();
}

void FrmAudit3::BuildControls() {
  const Twips& t = twips_;
  setFont(DialogFont(u"MS Sans Serif"_s, 8, false));
  // Frame1 reaches past the designed height; the window grows to hold it whole.
  MakeFixedDialog(this, QSize(t.X(10185), t.Y(2340)));

  QGroupBox* frame2 = PlaceFrame(this, u"Frame2"_s, u"File info."_s, t.Rect(30, 0, 10065, 615));
  PlaceLabel(frame2, u"Item Number :"_s, t.Rect(120, 240, 1065, 225), kRight);
  itemN_ = PlaceLineEdit(frame2, u"Item_N"_s, t.Rect(1200, 210, 855, 285));
  itemN_->setReadOnly(true);
  PlaceLabel(frame2, u"MS Name:"_s, t.Rect(2130, 240, 855, 225), kRight);
  msName_ = PlaceLineEdit(frame2, u"MS_Name"_s, t.Rect(3000, 210, 2085, 285));
  PlaceLabel(frame2, u"File lenght:"_s, t.Rect(5160, 240, 855, 225), kRight);
  length_ = PlaceLineEdit(frame2, u"Length"_s, t.Rect(6030, 210, 1005, 285));
  PlaceLabel(frame2, u" Bytes."_s, t.Rect(7080, 240, 525, 225));
  PlaceLabel(frame2, u"CRC32:"_s, t.Rect(7620, 240, 615, 225), kRight);
  crc32_ = PlaceLineEdit(frame2, u"CRC32"_s, t.Rect(8250, 210, 1065, 285));

  PlaceLabel(this, u"File comment: (full name of the game (1 line only.)"_s, t.Rect(30, 645, 6075, 225));
  fCom_ = PlaceTextBox(this, u"F_COM"_s, t.Rect(30, 855, 10065, 675));
  PlaceLabel(this, u"ZX81 name :"_s, t.Rect(0, 1755, 945, 225), kRight);
  zxName_ = PlaceLineEdit(this, u"Zx_Name"_s, t.Rect(960, 1725, 2985, 285));
  QLabel* setName = PlaceLabel(this, u"Set name : (variants)  "_s, t.Rect(4035, 1755, 765, 435),
                               Qt::AlignHCenter | Qt::AlignTop);
  setName->setWordWrap(true);
  merge_ = PlaceLineEdit(this, u"Merge"_s, t.Rect(4860, 1725, 2085, 285));
  merge_->setToolTip(u"CRC32 BASIC or a groupe name."_s);

  QGroupBox* frame1 = PlaceFrame(this, u"Frame1"_s, QString(), t.Rect(7020, 1620, 3090, 675));
  ok_ = PlaceButton(frame1, u"OK"_s, u"Add item..."_s, t.Rect(30, 150, 1005, 435));
  cancel_ = PlaceButton(frame1, u"Cancel"_s, u"Exit."_s, t.Rect(2040, 150, 1005, 435));
  connect(ok_, &QPushButton::clicked, this, [this] { OK_Click(); });
  // "Exit.", Escape and the close box all reject.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(msName_, length_);
  setTabOrder(length_, crc32_);
  setTabOrder(crc32_, fCom_);
  setTabOrder(fCom_, zxName_);
  setTabOrder(zxName_, merge_);
  setTabOrder(merge_, ok_);
  setTabOrder(ok_, cancel_);
  WidenToFitLabels(this);
}

NewItem FrmAudit3::Typed() const {
  NewItem item;
  item.dosName = StdText(msName_->text());
  item.length = StdText(length_->text());
  item.crc32Files = StdText(crc32_->text());
  item.zxName = StdText(zxName_->text());
  item.setName = StdText(merge_->text());
  item.comment = StdText(fCom_->toPlainText());
  return item;
}

void FrmAudit3::OK_Click() {
  added_ = true;
  accept();
}

void RunAddItem(QWidget* owner, DatabaseModel& model, SortState& sort, const std::function<void()>& refreshItemCount) {
  TurnAutoSortOff(sort);
  FrmAudit3 dialog(model.Database().ItemCount() + 1, owner);
  dialog.exec();
  if (!dialog.Added()) return;
  AppendNewItem(model, dialog.Typed());
  if (refreshItemCount) refreshItemCount();
}

}  // namespace brannoc::gui
