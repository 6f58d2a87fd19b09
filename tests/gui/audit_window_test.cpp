#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "core/audit/audit_test_support.h"
#include "core/collection/directory_scan.h"
#include "gui/app_settings.h"
#include "gui/audit_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace brannoc::testing;

namespace {

class RecordingPrompt : public UserPrompt {
 public:
  std::vector<std::string> told;
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
  void Tell(const std::string& title, const std::string& text, MessageIcon) override { told.push_back(title + ": " + text); }
  std::vector<std::string> asked;
  bool answer = true;
  bool Confirm(const std::string& title, const std::string& text) override {
    asked.push_back(title + ": " + text);
    return answer;
  }
};

QStringList ColumnTexts(QTableView* view, int column) {
  QStringList texts;
  for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, column).data().toString();
  return texts;
}

}  // namespace

class AuditWindowTest : public QObject {
  Q_OBJECT

 private:
  TempDir dir_;
  WorkingDatabase db_;
  RecordingPrompt prompt_;
  std::vector<std::uint64_t> opened_;
  std::string chosen_;
  QStringList starts_;  // where each chooser was asked to open
  std::unique_ptr<AuditWindow> window_;

  template <typename T>
  T* Named(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

 private slots:
  void init() {
    std::filesystem::create_directories(dir_ / "games");
    WriteFile(dir_ / "games/frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "games/Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    WriteFile(dir_ / "games/Zebra 10.p", ProgramImage("Z10"));
    WriteFile(dir_ / "games/zebra 9.p", ProgramImage("Z9"));
    WriteFile(dir_ / "zx.dat", LogiqxCatalogue({
                                   {"Frog", "Frog.p", ProgramImage("FROG")},
                                   {"Crush", "Crush.p", ProgramImage("CRUSH")},
                                   {"Lost", "Lost.p", ProgramImage("LOST")},
                                   {"Alas", "Alas.p", ProgramImage("ALAS")},
                               }));
    ScanOptions options;
    options.lookInside = true;
    std::vector<ScanWarning> warnings;
    std::string error;
    db_.ClearItems();
    QVERIFY(ScanFolder(db_, dir_ / "games", true, options, warnings, error));
    prompt_.told.clear();
    prompt_.asked.clear();
    prompt_.answer = true;
    opened_.clear();
    starts_.clear();
    UserSettings().remove(QStringLiteral("folders"));
    AuditSeams seams;
    seams.prompt = &prompt_;
    seams.chooseCatalogueFile = [this](QWidget*, const QString& start) {
      starts_ << start;
      return dir_ / "zx.dat";
    };
    seams.chooseFixdatFile = [this](QWidget*, const QString& start) {
      starts_ << start;
      return chosen_;
    };
    seams.chooseRebuildFolder = [this](QWidget*, const QString& start) {
      starts_ << start;
      return chosen_;
    };
    seams.chooseReportFile = [this](QWidget*, const QString& start) {
      starts_ << start;
      return chosen_;
    };
    seams.chooseCleanFolder = [this](QWidget*, const QString& start) {
      starts_ << start;
      return chosen_;
    };
    seams.scannedFolders = [this] { return std::vector<std::string>{dir_ / "games"}; };
    seams.openProgram = [this](std::uint64_t serial) {
      opened_.push_back(serial);
      return true;
    };
    window_ = std::make_unique<AuditWindow>(db_, std::move(seams));
    window_->show();
  }

  void tabsCountAndSort() {
    QVERIFY(!Named<QPushButton>("Audit_SaveFixdat")->isEnabled());
    QTest::mouseClick(Named<QPushButton>("Audit_OpenFile"), Qt::LeftButton);
    auto* tabs = Named<QTabWidget>("Audit_Tabs");
    QCOMPARE(tabs->tabText(0), QStringLiteral("Have (2)"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Missing (2)"));
    // The tape's own row is no unknown file: its program is in Have.
    QCOMPARE(tabs->tabText(2), QStringLiteral("Unknown (2)"));
    auto* have = Named<QTableView>("Audit_Have");
    QCOMPARE(ColumnTexts(have, 2), (QStringList{QStringLiteral("frog.p"), QStringLiteral("Demo.t81 (CRUSH).p")}));
    auto* unknown = Named<QTableView>("Audit_Unknown");
    QCOMPARE(ColumnTexts(unknown, 1), (QStringList{QString::fromStdString(dir_ / "games"),
                                                   QString::fromStdString(dir_ / "games")}));
    // Names without regard to case, numbers as numbers.
    unknown->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(ColumnTexts(unknown, 0), (QStringList{QStringLiteral("zebra 9.p"), QStringLiteral("Zebra 10.p")}));
    unknown->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(ColumnTexts(unknown, 0), (QStringList{QStringLiteral("Zebra 10.p"), QStringLiteral("zebra 9.p")}));
    // Every header in view: no column takes more than about half the table.
    for (QTableView* table : {have, unknown, Named<QTableView>("Audit_Missing")}) {
      for (int column = 0; column + 1 < table->model()->columnCount(); ++column) {
        QVERIFY(table->columnWidth(column) <= std::max(120, table->viewport()->width() / 2));
      }
    }
    tabs->setCurrentIndex(1);
    QVERIFY(Named<QLabel>("Audit_Explain")->text().startsWith(QStringLiteral("Missing: ")));

    auto* missing = Named<QTableView>("Audit_Missing");
    missing->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(ColumnTexts(missing, 1), (QStringList{QStringLiteral("Alas.p"), QStringLiteral("Lost.p")}));
    missing->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(ColumnTexts(missing, 1), (QStringList{QStringLiteral("Lost.p"), QStringLiteral("Alas.p")}));
    QVERIFY(Named<QPushButton>("Audit_SaveFixdat")->isEnabled());
  }

  void doubleClickOpensTheRow() {
    window_->Compare(dir_ / "zx.dat");
    auto* have = Named<QTableView>("Audit_Have");
    have->sortByColumn(2, Qt::AscendingOrder);  // "Demo.t81 (CRUSH).p" first
    const QRect cell = have->visualRect(have->model()->index(0, 0));
    // A double-click as the system delivers it: press, release, double-click, release.
    QTest::mouseClick(have->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(have->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(have->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(opened_.size(), std::size_t{1});
    QCOMPARE(db_.Item(2).fields[kDosName], std::string("Demo.t81 (CRUSH).p"));  // after Demo.t81 itself
    QCOMPARE(opened_[0], db_.Item(2).serial);
  }

  void fixdatAndRebuildFromTheButtons() {
    window_->Compare(dir_ / "zx.dat");
    chosen_ = dir_ / "missing.xml";
    QTest::mouseClick(Named<QPushButton>("Audit_SaveFixdat"), Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(chosen_));
    chosen_ = dir_ / "rebuilt";
    QTest::mouseClick(Named<QPushButton>("Audit_Rebuild"), Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(dir_ / "rebuilt/Crush.p"));
    QCOMPARE(prompt_.asked, std::vector<std::string>{"Copy found programs under catalogue names: The folder " +
                                                      chosen_ + " does not exist. Make it?"});
    // The outcome, then what went where.
    QCOMPARE(prompt_.told.back(),
             "Copy found programs under catalogue names: 2 copied, 0 already there, 0 left alone (another file of that "
             "name), 0 could not be read.\r\n\r\nCopied:\r\n" +
                 dir_ / "games/frog.p" + " -> " + dir_ / "rebuilt/Frog.p" + "\r\n" + dir_ / "games/Demo.t81" +
                 " > program 1 -> " + dir_ / "rebuilt/Crush.p");
    // A folder not there and not to be made: nothing is copied.
    prompt_.answer = false;
    chosen_ = dir_ / "not made";
    QTest::mouseClick(Named<QPushButton>("Audit_Rebuild"), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(chosen_));
    prompt_.answer = true;

    WriteFile(dir_ / "all.dat", LogiqxCatalogue({{"Frog", "Frog.p", ProgramImage("FROG")}}));
    window_->Compare(dir_ / "all.dat");
    chosen_ = dir_ / "none.xml";
    QTest::mouseClick(Named<QPushButton>("Audit_SaveFixdat"), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(chosen_));
    QCOMPARE(prompt_.told.back(), std::string("Save missing as Logiqx XML: Nothing of all.dat is missing: no file was written."));
  }

  // The zip choice, the report and the move reach the core: a zip per game, the CSV, and
  // the unknown file moved with its path below the scanned folder.
  void zipsReportAndMoveFromTheButtons() {
    std::filesystem::create_directories(dir_ / "games/sub");
    WriteFile(dir_ / "games/sub/stray.p", ProgramImage("STRAY"));
    ScanOptions options;
    options.lookInside = true;
    options.recursive = true;
    std::vector<ScanWarning> warnings;
    std::string error;
    db_.ClearItems();
    QVERIFY(ScanFolder(db_, dir_ / "games", true, options, warnings, error));
    window_->Compare(dir_ / "zx.dat");
    Named<QCheckBox>("Audit_RebuildZips")->setChecked(true);
    chosen_ = dir_ / "zips";
    QTest::mouseClick(Named<QPushButton>("Audit_Rebuild"), Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(dir_ / "zips/Crush.zip"));
    QVERIFY(!std::filesystem::exists(dir_ / "zips/Crush.p"));
    chosen_ = dir_ / "audit.csv";
    QTest::mouseClick(Named<QPushButton>("Audit_SaveReport"), Qt::LeftButton);
    QVERIFY(ReadTextFile(chosen_).starts_with("status,game,ROM,"));
    chosen_ = dir_ / "unknown";
    QTest::mouseClick(Named<QPushButton>("Audit_MoveUnknown"), Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(dir_ / "unknown/sub/stray.p"));
    QVERIFY(!std::filesystem::exists(dir_ / "games/sub/stray.p"));
    QVERIFY(std::filesystem::exists(dir_ / "games/Demo.t81"));
    QCOMPARE(prompt_.told.back().substr(0, 42), std::string("Move unknown files: 3 files moved into /tm"));
  }

  // Each of the three choices opens first in the home folder, then in the folder it used
  // last (kept in the program's settings); a cancelled choice changes nothing.
  void choosersOpenInTheFolderUsedLast() {
    const QString home = QDir::homePath();
    const QString here = QString::fromStdString(dir_ / "");
    auto* open = Named<QPushButton>("Audit_OpenFile");
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(starts_, (QStringList{home, QDir::cleanPath(here)}));

    std::filesystem::create_directories(dir_ / "out");
    const struct {
      const char* button;
      std::string choice;
      QString firstStart, thenStart;
    } cases[] = {
        {"Audit_SaveFixdat", dir_ / "out/m.xml", home + QStringLiteral("/zx.dat (missing).xml"),
         QString::fromStdString(dir_ / "out/zx.dat (missing).xml")},
        {"Audit_Rebuild", dir_ / "copies", home, QString::fromStdString(dir_ / "copies")},
    };
    for (const auto& c : cases) {
      starts_.clear();
      chosen_.clear();  // a cancel
      QTest::mouseClick(Named<QPushButton>(c.button), Qt::LeftButton);
      chosen_ = c.choice;
      QTest::mouseClick(Named<QPushButton>(c.button), Qt::LeftButton);
      QTest::mouseClick(Named<QPushButton>(c.button), Qt::LeftButton);
      QCOMPARE(starts_, (QStringList{c.firstStart, c.firstStart, c.thenStart}));
    }
  }

  void anUnreadableCatalogueIsTold() {
    window_->Compare(dir_ / "gone.dat");
    QCOMPARE(prompt_.told.size(), std::size_t{1});
    QCOMPARE(Named<QTabWidget>("Audit_Tabs")->tabText(0), QStringLiteral("Have (0)"));
    QVERIFY(!Named<QPushButton>("Audit_Rebuild")->isEnabled());
  }
};

QTEST_MAIN(AuditWindowTest)
#include "audit_window_test.moc"
