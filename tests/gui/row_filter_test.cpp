// The filter box of the main window: what it keeps, the count it shows, and that commands on
// the rows it shows reach exactly those rows.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "gui/database_model.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;

namespace {

class RowFilterTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> window_;

  QLineEdit* Box() { return window_->findChild<QLineEdit*>(QStringLiteral("Filter_Box")); }
  QString ItemCount() { return window_->findChild<QLabel*>(QStringLiteral("Item_Count"))->text(); }
  QStringList Shown(int column = kDosName) {
    QStringList texts;
    for (int row = 0; row < window_->Model().rowCount(); ++row) texts << window_->Model().index(row, column).data().toString();
    return texts;
  }
  // Five rows: names, ZX81 names, CRC-32s and comments to match.
  void LoadRows() {
    const std::array<std::array<const char*, kColumnCount>, 5> rows = {{
        {"Frogger.p", "FROGGER", "100", "8F782725", "11111111", "Arcade"},
        {"maze.p", "MAZE", "200", "00AB12CD", "", "frog hunt"},
        {"Zap.p", "ZAP", "300", "ABCD0001", "", ""},
        {"tools.p", "TOOLS", "400", "12345678", "8FFF0000", ""},
        {"Hop.p", "HOPPER", "500", "99999999", "", "like Frogger"},
    }};
    window_->RunBulkChange([&] {
      window_->Database().ClearItems();
      for (const auto& row : rows) {
        const int position = window_->Database().AppendItem(row[0]);
        for (int column = 1; column < kColumnCount; ++column) window_->Database().SetField(position, column, row[column]);
      }
    });
    window_->RefreshItemCount();
  }

 private slots:
  void init() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    LoadRows();
  }
  void cleanup() { window_.reset(); }

  void typingKeepsMatchingRowsAndCountsThem() {
    QAbstractItemModelTester tester(&window_->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ItemCount(), QStringLiteral("5 Items. "));
    // Ctrl+F reaches the box from the list.
    window_->FileList().setFocus();
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Box()->hasFocus());
    QTest::keyClicks(Box(), QStringLiteral("FRO"));
    QCOMPARE(Shown(), (QStringList{u"Frogger.p"_s, u"maze.p"_s, u"Hop.p"_s}));  // name, comment, comment
    QCOMPARE(ItemCount(), QStringLiteral("3 of 5 Items. "));
    Box()->setText(QStringLiteral("8f"));  // CRC-32s from their start, file or BASIC
    QCOMPARE(Shown(), (QStringList{u"Frogger.p"_s, u"tools.p"_s}));
    QTest::keyClick(Box(), Qt::Key_Escape);
    QCOMPARE(Box()->text(), QString());
    QCOMPARE(Shown().size(), 5);
    QCOMPARE(ItemCount(), QStringLiteral("5 Items. "));
  }

  void deletionsAndEditsReachTheRowsShown() {
    Box()->setText(QStringLiteral("frog"));
    QCOMPARE(Shown(), (QStringList{u"Frogger.p"_s, u"maze.p"_s, u"Hop.p"_s}));
    // The second and third rows shown are positions 2 and 5 of the list.
    FileListView& list = window_->FileList();
    list.selectionModel()->select(QItemSelection(window_->Model().index(1, 0), window_->Model().index(2, kColumnCount - 1)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.selectionModel()->setCurrentIndex(window_->Model().index(2, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(window_->SelectedPositions(), (std::vector<int>{2, 5}));
    QCOMPARE(window_->CurrentPosition(), 5);
    // An edit of a shown row reaches its own item.
    window_->Model().SetField(5, kZxName, "HOP");
    QCOMPARE(window_->Database().GetField(5, kZxName), std::string("HOP"));
    QCOMPARE(window_->Model().index(2, kZxName).data().toString(), QStringLiteral("HOP"));
    emit list.BackspacePressed();
    QStringList left;
    for (int position = 1; position <= window_->Database().ItemCount(); ++position) {
      left << QString::fromStdString(window_->Database().GetField(position, kDosName));
    }
    QCOMPARE(left, (QStringList{u"Frogger.p"_s, u"Zap.p"_s, u"tools.p"_s}));
    // The filter holds after the bulk change: of what is left, only Frogger.p matches.
    QCOMPARE(Shown(), QStringList{u"Frogger.p"_s});
    QCOMPARE(ItemCount(), QStringLiteral("1 of 3 Items. "));
  }

  void aSortKeepsTheFilterAndTheSelection() {
    Box()->setText(QStringLiteral("o"));  // every name with an o: Frogger, tools, Hop; and maze by its comment
    QCOMPARE(Shown(), (QStringList{u"Frogger.p"_s, u"maze.p"_s, u"tools.p"_s, u"Hop.p"_s}));
    FileListView& list = window_->FileList();
    list.selectionModel()->select(window_->Model().index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit list.Header()->sectionClicked(kDosName);
    // The same four rows, now in the list's new order.
    QStringList sorted;
    for (int position = 1; position <= window_->Database().ItemCount(); ++position) {
      const QString name = QString::fromStdString(window_->Database().GetField(position, kDosName));
      if (name != u"Zap.p"_s) sorted << name;
    }
    QVERIFY(sorted != (QStringList{u"Frogger.p"_s, u"maze.p"_s, u"tools.p"_s, u"Hop.p"_s}));  // the sort moved them
    QCOMPARE(Shown(), sorted);
    QCOMPARE(window_->SelectedPositions().size(), std::size_t{1});
    QCOMPARE(window_->Database().GetField(window_->SelectedPositions()[0], kDosName), std::string("tools.p"));
    // A row added while filtering is shown, filter or not.
    const int added = window_->Model().AppendItem("new.p");
    QCOMPARE(window_->Model().RowOfPosition(added), 4);
    QCOMPARE(window_->Model().index(4, kDosName).data().toString(), QStringLiteral("new.p"));
  }
};

}  // namespace

QTEST_MAIN(RowFilterTest)
#include "row_filter_test.moc"
