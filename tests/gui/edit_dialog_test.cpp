// The edit walk (FrmAudit2) and the add-item dialog (FrmAudit3).

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "core/database/sorting.h"
#include "dialog_test_doubles.h"
#include "gui/add_dialog.h"
#include "gui/database_model.h"
#include "gui/edit_dialog.h"

using namespace brannoc;
using namespace brannoc::gui;
using test_doubles::ModalScript;
using namespace Qt::StringLiterals;

namespace {

using Row = std::array<std::string, kColumnCount>;

QString Q(const std::string& text) { return QString::fromStdString(text); }

template <class T>
T* Child(QWidget* window, const char* name) {
  T* child = window->findChild<T*>(QString::fromLatin1(name));
  if (!child) qWarning("no %s", name);
  return child;
}

Row RowAt(const WorkingDatabase& db, int position) {
  Row row;
  for (int c = 0; c < kColumnCount; ++c) row[static_cast<std::size_t>(c)] = db.GetField(position, c);
  return row;
}

void Fill(WorkingDatabase& db, int rows) {
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    const int p = db.AppendItem("FILE" + n + ".P");
    db.SetField(p, kZxName, "NAME" + n);
    db.SetField(p, kLength, std::to_string(1000 + i));
    db.SetField(p, kCrc32Files, "0000000" + n);
    db.SetField(p, kCrc32Basic, "BASIC00" + n);
    db.SetField(p, kComments, "NAME" + n + " (1Kb)");
  }
}

// What the user does in one edit dialog: type into the three boxes, then leave it.
enum class Leave { Next, Ignore, ExitAll, Escape, CloseBox };

struct EditStep {
  Leave leave;
  QString comment, zxName, setName;  // typed before leaving
};

struct Shown {
  QString itemN, msName, fLen, crc32, fCom, zxName, merge;
};

ModalScript::Action EditAction(const EditStep& step, std::vector<Shown>& shown) {
  return [step, &shown](QWidget* window) {
    auto* dialog = qobject_cast<FrmAudit2*>(window);
    QVERIFY(dialog);
    shown.push_back({Child<QLineEdit>(dialog, "Item_N")->text(), Child<QLineEdit>(dialog, "MS_Name")->text(),
                     Child<QLabel>(dialog, "F_Len")->text(), Child<QLabel>(dialog, "CRC32")->text(),
                     Child<QPlainTextEdit>(dialog, "F_COM")->toPlainText(), Child<QLineEdit>(dialog, "Zx_Name")->text(),
                     Child<QLineEdit>(dialog, "Merge")->text()});
    Child<QPlainTextEdit>(dialog, "F_COM")->setPlainText(step.comment);
    Child<QLineEdit>(dialog, "Zx_Name")->setText(step.zxName);
    Child<QLineEdit>(dialog, "Merge")->setText(step.setName);
    switch (step.leave) {
      case Leave::Next:
        QTest::mouseClick(Child<QPushButton>(dialog, "OK"), Qt::LeftButton);
        break;
      case Leave::Ignore:
        QTest::mouseClick(Child<QPushButton>(dialog, "Command1"), Qt::LeftButton);
        break;
      case Leave::ExitAll:
        QTest::mouseClick(Child<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
        break;
      case Leave::Escape:
        QTest::keyClick(Child<QLineEdit>(dialog, "Zx_Name"), Qt::Key_Escape);
        break;
      case Leave::CloseBox:
        dialog->close();
        break;
    }
  };
}

}  // namespace

Q_DECLARE_METATYPE(EditStep)

class EditDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void CutCrLFRemovesLineBreaksOnly();
  void EditWalk_data();
  void EditWalk();
  void EditDialogShowsTheRowAndItsDesign();
  void EnterInOneLineBoxesPressesNothing();
  void AddDialogStartsWithItsDefaults();
  void AddItem_data();
  void AddItem();
  void LongValuesShowTheirStart();
  void LabelsShareOneFontSizeAndShowWhole();
};

void EditDialogTest::CutCrLFRemovesLineBreaksOnly() {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},           {"AB\r\nCD", "ABCD"}, {"AB\nCD", "ABCD"}, {"\r\r\n\n", ""},
      {" A B ", " A B "}, {"A\tB", "A\tB"},     {"\xC3\xA9\n\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& c : cases) QCOMPARE(CutCrLF(c.in), c.out);
}

void EditDialogTest::EditWalk_data() {
  QTest::addColumn<std::vector<int>>("selected");
  QTest::addColumn<std::vector<EditStep>>("steps");
  QTest::addColumn<QStringList>("shownItems");
  QTest::addColumn<std::vector<int>>("changedRows");

  const EditStep next{Leave::Next, u"AB\nCD"_s, u"NEW NAME"_s, u"My group"_s};
  const EditStep ignore{Leave::Ignore, u"typed"_s, u"typed"_s, u"typed"_s};
  const EditStep exitAll{Leave::ExitAll, u"typed"_s, u"typed"_s, u"typed"_s};
  // Five selected rows: the first stored, the second ignored, the third ends the walk.
  QTest::newRow("next, ignore, exit all") << std::vector<int>{1, 2, 3, 4, 5}
                                          << std::vector<EditStep>{next, ignore, exitAll}
                                          << QStringList{u"1"_s, u"2"_s, u"3"_s} << std::vector<int>{1};
  QTest::newRow("only selected rows, in order")
      << std::vector<int>{2, 4} << std::vector<EditStep>{ignore, next} << QStringList{u"2"_s, u"4"_s}
      << std::vector<int>{4};
  QTest::newRow("escape ends the walk") << std::vector<int>{1, 3, 5}
                                        << std::vector<EditStep>{{Leave::Escape, u"x"_s, u"x"_s, u"x"_s}}
                                        << QStringList{u"1"_s} << std::vector<int>{};
  QTest::newRow("close box only skips the item")
      << std::vector<int>{1, 5} << std::vector<EditStep>{{Leave::CloseBox, u"x"_s, u"x"_s, u"x"_s}, next}
      << QStringList{u"1"_s, u"5"_s} << std::vector<int>{5};
  QTest::newRow("exit all on the last row") << std::vector<int>{5} << std::vector<EditStep>{exitAll}
                                            << QStringList{u"5"_s} << std::vector<int>{};
  QTest::newRow("nothing selected") << std::vector<int>{} << std::vector<EditStep>{} << QStringList{}
                                    << std::vector<int>{};
  QTest::newRow("empty boxes stored empty")
      << std::vector<int>{3} << std::vector<EditStep>{{Leave::Next, QString(), QString(), QString()}}
      << QStringList{u"3"_s} << std::vector<int>{3};
}

void EditDialogTest::EditWalk() {
  QFETCH(std::vector<int>, selected);
  QFETCH(std::vector<EditStep>, steps);
  QFETCH(QStringList, shownItems);
  QFETCH(std::vector<int>, changedRows);

  WorkingDatabase db;
  Fill(db, 5);
  const WorkingDatabase before = db;
  DatabaseModel model(db);
  QSignalSpy changes(&model, &DatabaseModel::dataChanged);

  std::vector<Shown> shown;
  std::vector<ModalScript::Action> actions;
  for (const EditStep& step : steps) actions.push_back(EditAction(step, shown));
  ModalScript script(actions);
  RunEditWalk(nullptr, model, selected);

  QCOMPARE(script.Unexpected(), 0);
  QCOMPARE(static_cast<qsizetype>(shown.size()), shownItems.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int position = shownItems[static_cast<qsizetype>(i)].toInt();
    QCOMPARE(shown[i].itemN, shownItems[static_cast<qsizetype>(i)]);
    QCOMPARE(shown[i].msName, Q(before.GetField(position, kDosName)));
    QCOMPARE(shown[i].fLen, Q(before.GetField(position, kLength)));
    QCOMPARE(shown[i].crc32, Q(before.GetField(position, kCrc32Files)));
    QCOMPARE(shown[i].fCom, Q(before.GetField(position, kComments)));
    QCOMPARE(shown[i].zxName, Q(before.GetField(position, kZxName)));
    QCOMPARE(shown[i].merge, Q(before.GetField(position, kCrc32Basic)));
  }
  QCOMPARE(db.ItemCount(), 5);
  for (int p = 1; p <= 5; ++p) {
    Row expected = RowAt(before, p);
    if (std::find(changedRows.begin(), changedRows.end(), p) != changedRows.end()) {
      // The step that stored this row is the one shown for it.
      const auto at = std::find(shownItems.begin(), shownItems.end(), QString::number(p)) - shownItems.begin();
      const EditStep& step = steps[static_cast<std::size_t>(at)];
      expected[kComments] = CutCrLF(step.comment.toStdString());
      expected[kZxName] = step.zxName.toStdString();
      expected[kCrc32Basic] = step.setName.toStdString();
    }
    QCOMPARE(RowAt(db, p), expected);
  }
  // The list is told of every stored field, and of nothing else.
  QCOMPARE(changes.size(), static_cast<qsizetype>(changedRows.size() * 3));
}

void EditDialogTest::EditDialogShowsTheRowAndItsDesign() {
  WorkingDatabase db;
  Fill(db, 2);
  db.SetField(2, kComments, "LINE ONE");
  FrmAudit2 dialog(db, 2);
  QCOMPARE(dialog.objectName(), u"FrmAudit2"_s);
  QCOMPARE(dialog.windowTitle(), u"Edit an Item  in your  current Database."_s);
  QVERIFY(Child<QLineEdit>(&dialog, "Item_N")->isReadOnly());
  QVERIFY(Child<QLineEdit>(&dialog, "MS_Name")->isReadOnly());
  QCOMPARE(Child<QLineEdit>(&dialog, "Item_N")->text(), u"2"_s);
  QCOMPARE(Child<QLineEdit>(&dialog, "Merge")->toolTip(), u"CRC32 BASIC or a groupe name."_s);
  QCOMPARE(Child<QGroupBox>(&dialog, "Frame2")->title(), u"File info."_s);
  QCOMPARE(Child<QGroupBox>(&dialog, "Frame1")->title(), QString());
  const QStringList captions = {u"Item Number :"_s, u"MS Name:"_s, u"File lenght:"_s, u" Bytes."_s,
                                u"CRC32:"_s, u"File comment: (full name of the game (1 line only.)"_s,
                                u"ZX81 name :"_s, u"Set name : (variants)  "_s};
  QStringList labels;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  for (const QString& caption : captions) QVERIFY2(labels.contains(caption), qPrintable(caption));
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"OK", "Next item..."}, {"Command1", "Ignore this item."}, {"Cancel", "Exit All items."}};
  for (const auto& b : buttons) {
    auto* button = Child<QPushButton>(&dialog, b.name);
    QCOMPARE(button->text(), QString::fromLatin1(b.caption));
    QVERIFY(!button->isDefault() && !button->autoDefault());
  }
  for (const char* name : {"F_Len", "CRC32"}) {
    const QLabel* shown = Child<QLabel>(&dialog, name);
    QVERIFY(shown->font().bold());
    QCOMPARE(shown->font().pointSizeF(), 9.75);
    QCOMPARE(shown->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(shown->palette().color(QPalette::Window), QColor(64, 64, 64));
    QCOMPARE(shown->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  }
  // Every control lies whole inside the window.
  for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
  }
}

void EditDialogTest::EnterInOneLineBoxesPressesNothing() {
  WorkingDatabase db;
  Fill(db, 1);
  FrmAudit2 dialog(db, 1);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTest::keyClick(Child<QLineEdit>(&dialog, "Zx_Name"), Qt::Key_Return);
  QTest::keyClick(Child<QLineEdit>(&dialog, "Merge"), Qt::Key_Enter);
  QVERIFY(dialog.isVisible());
  auto* comment = Child<QPlainTextEdit>(&dialog, "F_COM");
  comment->setFocus();
  comment->moveCursor(QTextCursor::End);
  QTest::keyClick(comment, Qt::Key_Return);
  QTest::keyClicks(comment, u"NEXT"_s);
  QVERIFY(dialog.isVisible());
  QCOMPARE(comment->toPlainText(), u"NAME1 (1Kb)\nNEXT"_s);
  QCOMPARE(dialog.Edited().comment, std::string("NAME1 (1Kb)\nNEXT"));
}

void EditDialogTest::AddDialogStartsWithItsDefaults() {
  FrmAudit3 dialog(13);
  QCOMPARE(dialog.objectName(), u"FrmAudit3"_s);
  QCOMPARE(dialog.windowTitle(), u"Add an item"_s);
  auto* itemN = Child<QLineEdit>(&dialog, "Item_N");
  QVERIFY(itemN->isReadOnly());
  QCOMPARE(itemN->text(), u"13"_s);
  for (const char* name : {"MS_Name", "Length", "CRC32", "Zx_Name", "Merge"}) {
    QVERIFY2(!Child<QLineEdit>(&dialog, name)->isReadOnly(), name);
  }
  QCOMPARE(Child<QLineEdit>(&dialog, "MS_Name")->text(), u"MS_Name"_s);
  QCOMPARE(Child<QLineEdit>(&dialog, "Length")->text(), u"0"_s);
  QCOMPARE(Child<QLineEdit>(&dialog, "CRC32")->text(), u"FFFFFFFF"_s);
  QCOMPARE(Child<QLineEdit>(&dialog, "Zx_Name")->text(), QString());
  QCOMPARE(Child<QLineEdit>(&dialog, "Merge")->text(), QString());
  QCOMPARE(Child<QLineEdit>(&dialog, "Merge")->toolTip(), u"CRC32 BASIC or a groupe name."_s);
  QCOMPARE(Child<QPlainTextEdit>(&dialog, "F_COM")->toPlainText(), QString());
  QCOMPARE(Child<QPushButton>(&dialog, "OK")->text(), u"Add item..."_s);
  QCOMPARE(Child<QPushButton>(&dialog, "Cancel")->text(), u"Exit."_s);
  QVERIFY(!dialog.findChild<QPushButton*>(u"Command1"_s));
  for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
  }
}

void EditDialogTest::AddItem_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("sortedFirst");
  QTest::addColumn<int>("leave");  // 0 "Add item...", 1 "Exit.", 2 Escape, 3 close box
  QTest::addColumn<QStringList>("typed");  // MS_Name, Length, CRC32, Zx_Name, Merge, F_COM; empty: as shown
  QTest::addColumn<QStringList>("added");  // the new row's six fields; empty: nothing added

  QTest::newRow("add at once") << 0 << false << 0 << QStringList{}
                               << QStringList{u"MS_Name"_s, {}, u"0"_s, u"FFFFFFFF"_s, {}, {}};
  QTest::newRow("row 13 of 13") << 12 << false << 0
                                << QStringList{u"GAME.P"_s, u"abc"_s, u"xyz"_s, u"GAME"_s, u"Group"_s,
                                               u"Line one\nline two"_s}
                                << QStringList{u"GAME.P"_s, u"GAME"_s, u"abc"_s, u"xyz"_s, u"Group"_s,
                                               u"Line oneline two"_s};
  QTest::newRow("added after a sort goes to the end")
      << 3 << true << 0 << QStringList{u"AAA.P"_s, u"1"_s, u"00000001"_s, {}, {}, {}}
      << QStringList{u"AAA.P"_s, {}, u"1"_s, u"00000001"_s, {}, {}};
  QTest::newRow("Exit.") << 2 << true << 1 << QStringList{} << QStringList{};
  QTest::newRow("Escape") << 2 << false << 2 << QStringList{} << QStringList{};
  QTest::newRow("close box") << 2 << false << 3 << QStringList{} << QStringList{};
}

void EditDialogTest::AddItem() {
  QFETCH(int, rows);
  QFETCH(bool, sortedFirst);
  QFETCH(int, leave);
  QFETCH(QStringList, typed);
  QFETCH(QStringList, added);

  WorkingDatabase db;
  Fill(db, rows);
  SortState sort;
  if (sortedFirst) Sort_By_Column(db, sort, 1);  // descending by DOS name
  QCOMPARE(sort.autoSort, sortedFirst);
  const WorkingDatabase before = db;
  DatabaseModel model(db);
  int refreshed = 0;
  QString itemNumber;

  ModalScript script({[&](QWidget* window) {
    auto* dialog = qobject_cast<FrmAudit3*>(window);
    QVERIFY(dialog);
    itemNumber = Child<QLineEdit>(dialog, "Item_N")->text();
    if (!typed.isEmpty()) {
      const char* boxes[] = {"MS_Name", "Length", "CRC32", "Zx_Name", "Merge"};
      for (int i = 0; i < 5; ++i) Child<QLineEdit>(dialog, boxes[i])->setText(typed[i]);
      Child<QPlainTextEdit>(dialog, "F_COM")->setPlainText(typed[5]);
    }
    if (leave == 0) QTest::mouseClick(Child<QPushButton>(dialog, "OK"), Qt::LeftButton);
    if (leave == 1) QTest::mouseClick(Child<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
    if (leave == 2) QTest::keyClick(Child<QLineEdit>(dialog, "Zx_Name"), Qt::Key_Escape);
    if (leave == 3) dialog->close();
  }});
  RunAddItem(nullptr, model, sort, [&] { ++refreshed; });

  QCOMPARE(script.Seen(), 1);
  QCOMPARE(itemNumber, QString::number(rows + 1));
  QVERIFY(!sort.autoSort);  // off, whatever the dialog did
  QCOMPARE(db.ItemCount(), rows + (added.isEmpty() ? 0 : 1));
  for (int p = 1; p <= rows; ++p) QCOMPARE(db.Item(p), before.Item(p));
  QCOMPARE(refreshed, added.isEmpty() ? 0 : 1);
  if (added.isEmpty()) return;
  Row expected;
  for (int c = 0; c < kColumnCount; ++c) expected[static_cast<std::size_t>(c)] = added[c].toStdString();
  QCOMPARE(RowAt(db, rows + 1), expected);
  QVERIFY(db.SmallIcon(rows + 1).empty());
}

void EditDialogTest::LongValuesShowTheirStart() {
  WorkingDatabase db;
  Fill(db, 1);
  const std::string longName = "Utility - Chatbox - A very long name of a game.p81";
  db.SetField(1, kDosName, longName);
  db.SetField(1, kZxName, "A ZX81 NAME FAR LONGER THAN ITS BOX CAN SHOW AT ONCE");
  db.SetField(1, kCrc32Basic, "A group name far longer than its box can show at once");
  FrmAudit2 edit(db, 1);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  for (const char* name : {"MS_Name", "Zx_Name", "Merge"}) {
    auto* box = Child<QLineEdit>(&edit, name);
    QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) > box->width(), name);  // too long to show whole
    QVERIFY2(box->cursorPosition() == 0, name);
  }
}

// The labels are drawn in the dialog's one font; the dialog is widened so that each shows
// its caption whole. The value displays of the edit dialog keep their own bold font.
void EditDialogTest::LabelsShareOneFontSizeAndShowWhole() {
  WorkingDatabase db;
  Fill(db, 1);
  FrmAudit2 edit(db, 1);
  FrmAudit3 add(2);
  for (QDialog* dialog : {static_cast<QDialog*>(&edit), static_cast<QDialog*>(&add)}) {
    int labels = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->objectName() == u"F_Len"_s || label->objectName() == u"CRC32"_s || label->text().isEmpty()) continue;
      ++labels;
      QCOMPARE(label->font().pointSizeF(), dialog->font().pointSizeF());
      QCOMPARE(label->font().stretch(), dialog->font().stretch());
      const QFontMetrics metrics(label->font());
      const QRect room = label->contentsRect();
      const QRect needed = label->wordWrap()
                               ? metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text())
                               : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
      QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(), qPrintable(label->text()));
    }
    QCOMPARE(labels, 8);
    for (const QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(dialog->rect().contains(child->geometry()), qPrintable(child->objectName()));
    }
  }
}

QTEST_MAIN(EditDialogTest)
#include "edit_dialog_test.moc"
