// The main window's commands reach their windows once wired, as the program starts them.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "dialog_test_doubles.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/dialog_prompt.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using test_doubles::ModalScript;

namespace {

void ClickChild(QWidget* window, const char* name) {
  auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
  QVERIFY2(button != nullptr, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    SetPromptOverride(&prompt_);
    window_ = std::make_unique<MainWindow>();
    WireCommands(*window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    window_.reset();
    SetPromptOverride(nullptr);
  }

  void everyCommandIsEnabled() {
    QVERIFY(window_->findChild<QPushButton*>(QStringLiteral("Command2"))->isEnabled());
    QVERIFY(window_->findChild<QPushButton*>(QStringLiteral("Save"))->isEnabled());
    QVERIFY(window_->findChild<QAction*>(QStringLiteral("Mnu_import"))->isEnabled());
    QVERIFY(window_->findChild<QAction*>(QStringLiteral("Pop_Add"))->isEnabled());
  }

  // Two identical files: the verification marks both, and the marks show in the main list
  // once its window is closed.
  void verifyMarksItemsInTheMainList() {
    window_->RunBulkChange([this] {
      for (const char* name : {"A.P", "B.P"}) {
        const int row = window_->Database().AppendItem(name);
        window_->Database().SetField(row, kCrc32Files, "0A1B2C3D");
        window_->Database().SetField(row, kZxName, name);
        window_->Database().SetField(row, kLength, "500");
      }
    });
    // Once the verification window stands open with its report list, press "Exit.".
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* report = dialog ? dialog->findChild<QWidget*>(QStringLiteral("Report")) : nullptr;
      if (!report || !report->isVisible()) return;
      poll.stop();
      caption = dialog->windowTitle();
      ClickChild(dialog, "Command1");
    });
    poll.start();
    ClickChild(window_.get(), "Command2");
    QCOMPARE(caption, QStringLiteral("Verify you DataBase."));
    QCOMPARE(window_->Database().SmallIcon(1), std::string("DUP"));
    QCOMPARE(window_->Database().SmallIcon(2), std::string("DUP"));
    QVERIFY(window_->FileList().isVisible());
    QVERIFY(!window_->Model().data(window_->Model().index(0, 0), Qt::DecorationRole).isNull());
  }

  // Deleting through a report refreshes the main window's item count.
  void reportDeletionRefreshesTheItemCount() {
    window_->RunBulkChange([this] {
      for (const char* name : {"A.P", "B.P", "C.P"}) {
        const int row = window_->Database().AppendItem(name);
        window_->Database().SetField(row, kZxName, name);
        window_->Database().SetField(row, kLength, "50");  // too short: each in the length report
        window_->Database().SetField(row, kCrc32Files, std::string("0000000") + name[0]);
      }
    });
    window_->RefreshItemCount();
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* report = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("Report")) : nullptr;
      if (!report || !report->isVisible()) return;
      poll.stop();
      report->selectAll();
      QTest::mousePress(report->viewport(), Qt::RightButton, {}, report->visualRect(report->model()->index(0, 0)).center());
      auto* popup = dialog->findChild<QMenu*>(QStringLiteral("Popup1"));
      popup->hide();
      popup->findChild<QAction*>(QStringLiteral("PoPup_del"))->trigger();
      countWhileOpen = window_->findChild<QLabel*>(QStringLiteral("Item_Count"))->text();
      ClickChild(dialog, "Command1");
    });
    poll.start();
    ClickChild(window_.get(), "Command2");
    QCOMPARE(window_->Database().ItemCount(), 0);
    QCOMPARE(countWhileOpen, QStringLiteral("0 Items. "));
  }

  // "Add an Item..." opens the add dialog; its defaults become the new last row.
  void addAppendsARowAndRefreshesTheCount() {
    ModalScript script({[](QWidget* dialog) { ClickChild(dialog, "OK"); }});
    window_->findChild<QAction*>(QStringLiteral("Pop_Add"))->trigger();
    QCOMPARE(script.Seen(), 1);
    QCOMPARE(window_->Database().ItemCount(), 1);
    QCOMPARE(window_->Database().GetField(1, kDosName), std::string("MS_Name"));
    QCOMPARE(window_->Database().GetField(1, kCrc32Files), std::string("FFFFFFFF"));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("Item_Count"))->text(), QStringLiteral("1 Items. "));
  }

 private:
  test_doubles::RecordingPrompt prompt_;
  QString countWhileOpen;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
