#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "core/collection/directory_scan.h"
#include "core/collection/scan_cache.h"
#include "core/collection/row_program.h"
#include "core/database/file_listing.h"
#include "core/zx81/digests.h"
#include "core/zx81/paths.h"
#include "core/zx81/zx81_image_builder.h"
#include "gui/application.h"
#include "gui/database_model.h"
#include "gui/dialog_prompt.h"
#include "gui/directory_pane.h"
#include "gui/drive_list.h"
#include "gui/file_list_view.h"
#include "gui/file_pane.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/program_places.h"

using namespace brannoc;
using namespace brannoc::gui;

namespace {

// Stands in for every dialog: records what would have been told and answers nothing.
class RecordingPrompt : public UserPrompt {
 public:
  struct Told {
    std::string title, text;
    MessageIcon icon;
  };
  std::vector<Told> told;
  int unexpected = 0;

  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override {
    ++unexpected;
    return std::nullopt;
  }
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override {
    told.push_back({title, text, icon});
  }
  bool Confirm(const std::string&, const std::string&) override {
    ++unexpected;
    return false;
  }
};

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Positions of rows in the view: the middle of row r's first cell.
QPoint RowPoint(QTableView* view, int row) {
  return view->visualRect(view->model()->index(row, 0)).center();
}

// A double-click as the system delivers it: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// A .T81 tape of two small programs: "EO81", then per program a 32-byte name, a 16-byte
// decimal length and the program's memory image.
QByteArray TwoProgramTape() {
  QByteArray tape("EO81");
  for (const char* name : {"ONE", "TWO"}) {
    brannoc::testing::PImage image;
    image.lines = {{10, brannoc::testing::SaveStatement(name)}};
    const std::vector<std::uint8_t> bytes = image.Build();
    QByteArray header(48, '\0');
    header.replace(0, static_cast<qsizetype>(std::strlen(name)), name);
    const QByteArray length = QByteArray::number(static_cast<qsizetype>(bytes.size()));
    header.replace(32, length.size(), length);
    tape += header;
    tape += QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  }
  return tape;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> window_;
  RecordingPrompt prompt_;
  QTemporaryDir fixtureRoot_;
  QString fixture_;  // a folder of files to scan

  template <typename T>
  T* Named(const char* name) {
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    if (!found) qWarning("no control named %s", name);
    return found;
  }
  FileListView* List() { return Named<FileListView>("File_List"); }
  QString ItemCount() { return Named<QLabel>("Item_Count")->text(); }

  // Rows put straight into the database, as a bulk change would.
  void LoadRows(const std::vector<std::array<std::string, kColumnCount>>& rows) {
    window_->RunBulkChange([&] {
      window_->Database().ClearItems();
      for (const auto& row : rows) {
        const int position = window_->Database().AppendItem(row[0]);
        for (int column = 1; column < kColumnCount; ++column) window_->Database().SetField(position, column, row[column]);
      }
    });
    window_->RefreshItemCount();
  }
  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < window_->Model().rowCount(); ++row) {
      texts << window_->Model().index(row, column).data().toString();
    }
    return texts;
  }
  void ChangeDirectory(const QString& dir) {
    QVERIFY(Named<DirectoryPane>("Dir1")->SetPath(dir.toStdString()));
  }
  // The rows from position first on hold what the core makes of their files.
  void CompareRowsWithTheirFiles(int first) {
    for (int position = first; position <= window_->Database().ItemCount(); ++position) {
      WorkingDatabase reference;
      const int row = reference.AppendItem(window_->Database().GetField(position, kDosName));
      std::string error;
      FillRowFromFile(reference, row, JoinPath(window_->ScanDirectory(), reference.GetField(row, kDosName)), error);
      QCOMPARE(window_->Database().Item(position).fields, reference.Item(row).fields);
    }
  }
  void ClickHeader(int section) {
    QHeaderView* header = List()->Header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

 private slots:
  void initTestCase() {
    QVERIFY(fixtureRoot_.isValid());
    fixture_ = fixtureRoot_.filePath(QStringLiteral("games"));
    QVERIFY(QDir().mkpath(fixture_));
    QVERIFY(QDir().mkpath(fixture_ + QStringLiteral("/subfolder")));
    WriteFile(fixture_ + QStringLiteral("/GAME.P"), QByteArray(1500, '\x76'));
    WriteFile(fixture_ + QStringLiteral("/game.p"), QByteArray(300, '\x01'));
    WriteFile(fixture_ + QStringLiteral("/GAME.81"), QByteArray(20000, '\x02'));
    WriteFile(fixture_ + QStringLiteral("/EMPTY.P"), QByteArray());
    WriteFile(fixture_ + QStringLiteral("/README"), QByteArray("no extension"));
    WriteFile(fixture_ + QStringLiteral("/.hidden.p"), QByteArray("hidden"));
    SetPromptOverride(&prompt_);
  }
  void cleanupTestCase() { SetPromptOverride(nullptr); }

  void init() {
    prompt_.told.clear();
    prompt_.unexpected = 0;
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    QCOMPARE(prompt_.unexpected, 0);
    window_.reset();
  }

  void startState() {
    QCOMPARE(window_->objectName(), QStringLiteral("FrmAudit"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Brannoc By Tolvenor."));
    auto* filters = Named<QComboBox>("Filters");
    QCOMPARE(filters->count(), 5);
    const QStringList captions = {QStringLiteral("All ZX81 files."), QStringLiteral("'P'&'81' files only."),
                                  QStringLiteral("'Z81' images only."),
                                  QStringLiteral("ZX81 programs, tapes, archives and recordings."),
                                  QStringLiteral("All files.")};
    for (int i = 0; i < 5; ++i) QCOMPARE(filters->itemText(i), captions[i]);
    QCOMPARE(filters->currentText(), QStringLiteral("All files."));
    QCOMPARE(ItemCount(), QStringLiteral("0 Items. "));
    QVERIFY(!Named<QCheckBox>("Add2DB")->isChecked());
    QVERIFY(window_->ScanDirectory().empty());

    QCOMPARE(window_->Model().columnCount(), 6);
    const QStringList headers = {QStringLiteral("DOS Name:"),     QStringLiteral("ZX Name:"),
                                 QStringLiteral("Length:"),       QStringLiteral("Crc32(Files):"),
                                 QStringLiteral("Crc32(Basic):"), QStringLiteral("Comments:")};
    for (int c = 0; c < 6; ++c) QCOMPARE(window_->Model().headerData(c, Qt::Horizontal).toString(), headers[c]);

    // A program in a folder the user may write: both panes show that folder, the file pane
    // every file of it.
    auto* pane = Named<FilePane>("Scan_Dir");
    QVERIFY(!window_->Places().installed);
    QCOMPARE(pane->Directory(), GetAppPath());
    QCOMPARE(Named<DirectoryPane>("Dir1")->Path(), GetAppPath());
    const std::vector<std::string> expected = ListFiles(GetAppPath(), "*.*");
    QCOMPARE(pane->count(), static_cast<int>(expected.size()));
    QVERIFY(!expected.empty());
    QCOMPARE(pane->item(0)->text(), Q(expected.front()));
    QCOMPARE(pane->palette().color(QPalette::Text), QColor(0x00, 0x00, 0xFF));

    // The design's size is the window's outer size (no frame here), menu bar included.
    const Twips t = Twips::OfPrimaryScreen();
    QCOMPARE(window_->frameGeometry().size(), QSize(t.X(10800), t.Y(5700)));

    // The focus sink lies outside the window's visible area.
    auto* sink = Named<QPushButton>("KB_buffer");
    QVERIFY(!sink->parentWidget()->rect().intersects(sink->geometry()));

    // Windows built elsewhere: present, not yet usable.
    QVERIFY(!Named<QPushButton>("Command2")->isEnabled());
    QVERIFY(!Named<QPushButton>("Save")->isEnabled());
    QVERIFY(!Named<QAction>("Mnu_import")->isEnabled());
    QVERIFY(!Named<QAction>("Mnu_ExportXml")->isEnabled());
    QVERIFY(!Named<QAction>("Mnu_ExportHtml")->isEnabled());
    QVERIFY(!Named<QAction>("Mnu_Screens")->isEnabled());
  }

  void controlsByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const std::pair<const char*, const char*> controls[] = {
        {"Do_Scan", "Grabb current directory."}, {"Add2DB", "Add to my database."},
        {"Label3", "Files Filter:"},             {"Command2", "Verify Database."},
        {"Save", "Save Database ..."},           {"Command1", "Exit."},
        {"Mnu_New_DB", "Clear Database."},       {"Mnu_import", "Import a data file."},
        {"Mnu_ExportXml", "Export Logiqx XML..."},
        {"Mnu_ExportHtml", "Export web catalogue..."},
        {"Mnu_View", "View"},                    {"Mnu_Screens", "Screens"},
        {"Mnu_Zlen", "Erase empty files (zero lenght)."},
        {"Mun_Ezxname", "Erase items with empty empty Zx names."},
        {"Mnu_Quit", "Quit..."},                 {"Popup_Del", "Delete selected entry."},
        {"Popup_edit", "Edit this Entry..."},    {"Pop_Add", "Add an Item..."},
        {"Pop_Look", "Look at this program..."},
        {"Mnufiles", "Files"},                   {"Mnu_Tools", "Tools"},
        {"Popup1", "Popup"},                     {"Label1", "Audit ZX81 programs files."},
        {"Label2", "Please wait ... Collect in progress..."},
        {"Item_Count", "0 Items. "},             {"Drive1", ""},
        {"Dir1", ""},                            {"Scan_Dir", ""},
        {"File_List", ""},                       {"Back", ""},
        {"Frame1", ""},                          {"Frame2", ""},
        {"Shape1", ""},                          {"Shape2", ""},
        {"Shape4", ""},                          {"KB_buffer", ""},
        {"Filters", "All files."},               {"Mnu_Rom", "ZX81 ROM..."},
        {"Mnu_RunSeconds", "Run seconds..."},    {"Mnu_RunRam", "ZX81 RAM"},
        {"Mnu_RunAll", "Run every program"}};
    for (const auto& [name, text] : controls) QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text);
  }
  void controlsByName() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QList<QObject*> found = window_->findChildren<QObject*>(name);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    if (text.isEmpty()) return;
    QObject* control = found.front();
    QString shown;
    // A mnemonic's "&" marks a letter; the caption reads the same.
    if (auto* action = qobject_cast<QAction*>(control)) shown = action->text().remove(u'&');
    else if (auto* menu = qobject_cast<QMenu*>(control)) shown = menu->title().remove(u'&');
    else if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
    else if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    else if (auto* combo = qobject_cast<QComboBox*>(control)) shown = combo->currentText();
    QCOMPARE(shown, text);
  }

  void menusInOrder() {
    QStringList bar;
    for (QAction* action : window_->menuBar()->actions()) bar << action->text().remove(u'&');
    QCOMPARE(bar, (QStringList{QStringLiteral("Files"), QStringLiteral("Tools"), QStringLiteral("View"),
                               QStringLiteral("Help"), QStringLiteral("Quit...")}));
    const std::pair<const char*, QStringList> menus[] = {
        {"Mnufiles",
         {QStringLiteral("Clear Database."), QStringLiteral("Import a data file."), QStringLiteral("Export Logiqx XML..."),
          QStringLiteral("Export web catalogue..."), QStringLiteral("Compare with a catalogue...")}},
        {"Mnu_View", {QStringLiteral("Screens")}},
        {"Mnu_Help", {QStringLiteral("About Brannoc")}},
        {"Mnu_Tools",
         {QStringLiteral("Erase empty files (zero lenght)."), QStringLiteral("Erase items with empty empty Zx names."),
          QString(), QStringLiteral("Include subfolders"), QStringLiteral("Look inside tape files and archives"),
          QStringLiteral("Compute MD5 and SHA-1"), QString(), QStringLiteral("ZX81 ROM..."),
          QStringLiteral("Run seconds..."), QStringLiteral("ZX81 RAM"), QStringLiteral("Run every program")}},
        {"Mnu_RunRam", {QStringLiteral("1 KiB"), QStringLiteral("2 KiB"), QStringLiteral("16 KiB"), QStringLiteral("32 KiB")}},
        {"Popup1",
         {QStringLiteral("Delete selected entry."), QStringLiteral("Edit this Entry..."), QStringLiteral("Add an Item..."),
          QStringLiteral("Look at this program...")}}};
    for (const auto& [name, entries] : menus) {
      QStringList texts;
      for (QAction* action : Named<QMenu>(name)->actions()) texts << action->text();
      QCOMPARE(texts, entries);
    }
  }

  void columnsWidthsAndAlignment() {
    const Twips t = Twips::OfPrimaryScreen();
    const double widths[] = {1800, 1800, 850, 1200, 1200, 6900.0 / 7 * 2 + 250};
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight,
                                        Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft};
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(List()->columnWidth(c), t.X(widths[c]));
      const auto alignment = window_->Model().headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
      QCOMPARE(alignment & Qt::AlignHorizontal_Mask, alignments[c]);
    }
    QCOMPARE(Twips(96, 96).X(1800), 120);  // 15 twips to the pixel at 96 DPI
    QCOMPARE(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  void filterChoosesPattern() {
    ChangeDirectory(fixture_);
    auto* pane = Named<FilePane>("Scan_Dir");
    auto* filters = Named<QComboBox>("Filters");
    const std::pair<int, QStringList> cases[] = {
        {1, {QStringLiteral("EMPTY.P"), QStringLiteral("GAME.P"), QStringLiteral("game.p")}},
        {0, {QStringLiteral("EMPTY.P"), QStringLiteral("GAME.81"), QStringLiteral("GAME.P"), QStringLiteral("game.p")}},
        {2, {}},
        {3, {QStringLiteral("EMPTY.P"), QStringLiteral("GAME.81"), QStringLiteral("GAME.P"), QStringLiteral("game.p")}},
        {4,
         {QStringLiteral("EMPTY.P"), QStringLiteral("GAME.81"), QStringLiteral("GAME.P"), QStringLiteral("game.p"),
          QStringLiteral("README")}}};
    for (const auto& [entry, names] : cases) {
      filters->setCurrentIndex(entry);
      QStringList shown;
      for (int i = 0; i < pane->count(); ++i) shown << pane->item(i)->text();
      QCOMPARE(shown, names);
    }
  }

  void scanFixture_data() {
    QTest::addColumn<bool>("addToDatabase");
    QTest::newRow("replace") << false;
    QTest::newRow("add to my database") << true;
  }
  void scanFixture() {
    QFETCH(bool, addToDatabase);
    LoadRows({{"OLD.P", "OLD", "1", "00000000", "", "OLD (1Kb)"}});
    ClickHeader(0);  // sorted before the scan: the new rows still go to the end
    ChangeDirectory(fixture_);
    QCOMPARE(QString::fromStdString(window_->ScanDirectory()), QDir(fixture_).canonicalPath());
    if (addToDatabase) QTest::mouseClick(Named<QCheckBox>("Add2DB"), Qt::LeftButton);
    QCOMPARE(Named<QCheckBox>("Add2DB")->isChecked(), addToDatabase);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);

    QStringList expected = {QStringLiteral("EMPTY.P"), QStringLiteral("GAME.81"), QStringLiteral("GAME.P"),
                            QStringLiteral("game.p"), QStringLiteral("README")};
    if (addToDatabase) expected.prepend(QStringLiteral("OLD.P"));
    QCOMPARE(Column(kDosName), expected);
    QCOMPARE(ItemCount(), QStringLiteral("%1 Items. ").arg(expected.size()));
    QVERIFY(List()->isVisible());
    QVERIFY(!window_->Sort().autoSort);

    // Each new row holds what the core makes of its file.
    const int first = addToDatabase ? 2 : 1;
    CompareRowsWithTheirFiles(first);
    const int empty = first;  // EMPTY.P sorts first
    QCOMPARE(window_->Database().GetField(empty, kLength), std::string("0"));
    QCOMPARE(window_->Database().GetField(empty, kCrc32Files), std::string("00000000"));
    QCOMPARE(window_->Database().GetField(empty, kComments), std::string(" (1Kb)"));
  }

  void scanBeforeDirectoryChangeReadsFilePane() {
    QVERIFY(window_->ScanDirectory().empty());
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    const std::vector<std::string> listed = ListFiles(GetAppPath(), "*.*");
    QCOMPARE(window_->Database().ItemCount(), static_cast<int>(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i) {
      QCOMPARE(window_->Database().GetField(static_cast<int>(i) + 1, kDosName), listed[i]);
    }
  }

  void scanOfEmptyFolderKeepsOrClears_data() {
    QTest::addColumn<bool>("addToDatabase");
    QTest::addColumn<QString>("count");
    QTest::newRow("replace") << false << QStringLiteral("0 Items. ");
    QTest::newRow("add to my database") << true << QStringLiteral("2 Items. ");
  }
  void scanOfEmptyFolderKeepsOrClears() {
    QFETCH(bool, addToDatabase);
    QFETCH(QString, count);
    LoadRows({{"A.P", "A", "1", "", "", ""}, {"B.P", "B", "2", "", "", ""}});
    Named<QLabel>("Item_Count")->setText(QStringLiteral("stale"));
    ChangeDirectory(fixture_);
    Named<QComboBox>("Filters")->setCurrentIndex(2);  // no .Z81 file there
    Named<QCheckBox>("Add2DB")->setChecked(addToDatabase);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(ItemCount(), count);
  }

  void waitingPanelDuringScan() {
    ChangeDirectory(fixture_);
    bool sawPanel = false, sawProgress = false, closedMeanwhile = false;
    std::function<void()> checkBar;
    QRgb panelPixel = 0;
    QString bar;
    // Fires at the first redraw inside the scan, then at the redraw after the last file.
    QTimer::singleShot(0, this, [&] {
      auto* list = Named<FileListView>("File_List");
      auto* back = Named<QWidget>("Back");
      sawPanel = !list->isVisible() && back->isVisible();
      const QImage shot = window_->grab().toImage();
      panelPixel = shot.pixel(back->mapTo(window_.get(), QPoint(back->width() - 5, back->height() - 5)));
      // The window takes no input meanwhile: neither a click on "Exit." or the check box,
      // nor a key.
      QTest::mouseClick(Named<QPushButton>("Command1"), Qt::LeftButton);
      QTest::mouseClick(Named<QCheckBox>("Add2DB"), Qt::LeftButton);
      QTest::keyClick(Named<QComboBox>("Filters"), Qt::Key_Up);
      closedMeanwhile = !window_->isVisible();
      // Checked at each redraw until the last file is done.
      checkBar = [&] {
        auto* progress = Named<QProgressBar>("ScanProgress");
        if (progress->isVisible() && progress->value() < progress->maximum()) {
          QTimer::singleShot(0, this, checkBar);
          return;
        }
        sawProgress = progress->isVisible() && progress->value() == progress->maximum() && progress->maximum() == 5;
        bar = progress->text();
      };
      QTimer::singleShot(0, this, checkBar);
    });
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QVERIFY(sawPanel);
    QCOMPARE(QColor(panelPixel), QColor(0x80, 0x80, 0x80));
    QVERIFY(sawProgress);
    QCOMPARE(bar, QStringLiteral("5 / 5"));
    QVERIFY(!closedMeanwhile);
    QVERIFY(window_->isVisible());
    QVERIFY(!Named<QCheckBox>("Add2DB")->isChecked());
    QCOMPARE(Named<QComboBox>("Filters")->currentIndex(), static_cast<int>(kAllFilesFilter));
    QCOMPARE(window_->Database().ItemCount(), 5);
    QVERIFY(List()->isVisible());
    QVERIFY(!Named<QWidget>("Back")->findChild<QProgressBar*>()->isVisible());
  }

  void waitingPanelShowsWhileListHidden() {
    List()->hide();
    const QImage shot = window_->grab().toImage();
    auto* back = Named<QWidget>("Back");
    QCOMPARE(QColor(shot.pixel(back->mapTo(window_.get(), QPoint(back->width() / 2, back->height() - 4)))),
             QColor(0x80, 0x80, 0x80));
    // The shadowed message: white text over the dark copy.
    bool white = false, dark = false;
    for (QLabel* label : back->findChildren<QLabel*>(QStringLiteral("Label2"))) {
      QVERIFY(label->isVisible());
      const QColor colour = label->palette().color(QPalette::WindowText);
      white |= colour == QColor(0xFF, 0xFF, 0xFF);
      dark |= colour == QColor(0x40, 0x40, 0x40);
    }
    QVERIFY(white && dark);
  }

  // Work that only reads the database (a save) keeps the list until it tells progress through
  // a large whole; from then on the waiting panel shows that progress and the window takes no
  // input, until the work ends.
  void longReadShowsTheWaitingPanelForLargeWholesOnly() {
    LoadRows({{"A", "", "", "", "", ""}});
    auto* bar = Named<QProgressBar>("ScanProgress");
    std::vector<std::string> seen;
    const auto look = [&](const char* step) {
      seen.push_back(std::string(step) + (List()->isVisible() ? " list" : " panel") +
                     (window_->Busy() ? " busy" : "") + (bar->isVisible() ? " " + bar->text().toStdString() : ""));
    };
    window_->RunLongRead([&](const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
      look("before");
      progress(50, 99999);
      look("small");
      progress(16384, 200000);
      look("large");
      progress(200000, 200000);
      look("done");
    });
    look("after");
    QCOMPARE(seen, (std::vector<std::string>{"before list", "small list", "large panel busy 16384 / 200000",
                                             "done panel busy 200000 / 200000", "after list"}));
    QCOMPARE(Column(kDosName), QStringList{QStringLiteral("A")});
  }

  void hideAndShowListNest() {
    QAbstractItemModelTester tester(&window_->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    LoadRows({{"A", "", "", "", "", ""}});
    window_->HideList();
    window_->HideList();
    QVERIFY(!List()->isVisible());
    QVERIFY(Named<QWidget>("Back")->isVisible());
    window_->Database().AppendItem("B");
    window_->ShowList();
    QVERIFY(!List()->isVisible());  // the outer pair is still open
    window_->ShowList();
    QVERIFY(List()->isVisible());
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    window_->ShowList();  // one too many: nothing happens
    QVERIFY(List()->isVisible());
  }

  void bulkChangeThatThrowsGivesTheWindowBack() {
    LoadRows({{"A", "", "", "", "", ""}});
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, window_->RunBulkChange([&] { window_->Database().RemoveItem(7); }));
    QVERIFY(!window_->Busy());
    QVERIFY(List()->isVisible());
    QCOMPARE(window_->Model().rowCount(), 1);
    QTest::mouseClick(Named<QCheckBox>("Add2DB"), Qt::LeftButton);
    QVERIFY(Named<QCheckBox>("Add2DB")->isChecked());
  }

  void backspaceDeletesSelectedRows() {
    LoadRows({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}, {"C", "", "", "", "", ""},
              {"D", "", "", "", "", ""}, {"E", "", "", "", "", ""}});
    QTableView* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(list, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(list, 4));
    QCOMPARE(window_->SelectedPositions(), (std::vector<int>{2, 3, 5}));
    QTest::keyClick(list, Qt::Key_Delete);  // only Backspace deletes
    QCOMPARE(window_->Database().ItemCount(), 5);
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
    QCOMPARE(ItemCount(), QStringLiteral("2 Items. "));
    // Nothing selected: nothing removed, the count still written.
    Named<QLabel>("Item_Count")->setText(QStringLiteral("stale"));
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(window_->Database().ItemCount(), 2);
    QCOMPARE(ItemCount(), QStringLiteral("2 Items. "));
  }

  void popupEntries_data() {
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("handlers");
    QTest::addColumn<bool>("deleteOn");
    QTest::addColumn<bool>("editOn");
    QTest::addColumn<bool>("addOn");
    QTest::newRow("no current row") << false << true << false << false << true;
    QTest::newRow("current row") << true << true << true << true << true;
    QTest::newRow("current row, windows not given") << true << false << true << false << false;
  }
  void popupEntries() {
    QFETCH(bool, current);
    QFETCH(bool, handlers);
    QFETCH(bool, deleteOn);
    QFETCH(bool, editOn);
    QFETCH(bool, addOn);
    if (handlers) {
      window_->SetCommandHandler(MainWindow::Command::Edit, [] {});
      window_->SetCommandHandler(MainWindow::Command::Add, [] {});
      window_->SetCommandHandler(MainWindow::Command::Look, [] {});
    }
    LoadRows({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}});
    QTableView* list = List();
    QVERIFY(!list->currentIndex().isValid());
    if (current) QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 1));
    auto* popup = Named<QMenu>("Popup1");
    // A left press opens nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list->viewport()->height() - 5));
    QVERIFY(!popup->isVisible());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list->viewport()->height() - 5));
    if (current) QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 1));
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier,
                      current ? RowPoint(list, 1) : QPoint(5, list->viewport()->height() - 5));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(Named<QAction>("Popup_Del")->isEnabled(), deleteOn);
    QCOMPARE(Named<QAction>("Popup_edit")->isEnabled(), editOn);
    QCOMPARE(Named<QAction>("Pop_Add")->isEnabled(), addOn);
    QCOMPARE(Named<QAction>("Pop_Look")->isEnabled(), editOn);  // like editing: a current row and a handler
    popup->close();
    if (deleteOn) {
      Named<QAction>("Popup_Del")->trigger();
      QCOMPARE(Column(kDosName), QStringList{QStringLiteral("A")});
      QCOMPARE(ItemCount(), QStringLiteral("1 Items. "));
    }
  }

  void eraseAndClearCommands() {
    const std::vector<std::array<std::string, kColumnCount>> rows = {
        {"ZERO", "Z", "0", "", "", ""},     {"EMPTYLEN", "E", "", "", "", ""}, {"ONE", "O", "1", "", "", ""},
        {"HALF", "H", "0.5", "", "", ""}, {"NONAME", "", "12", "", "", ""},  {"BLANK", " ", "7", "", "", ""}};
    LoadRows(rows);
    Named<QAction>("Mnu_Zlen")->trigger();
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("ONE"), QStringLiteral("HALF"), QStringLiteral("NONAME"),
                                            QStringLiteral("BLANK")}));
    QCOMPARE(ItemCount(), QStringLiteral("4 Items. "));
    QVERIFY(List()->isVisible());
    Named<QAction>("Mun_Ezxname")->trigger();
    QCOMPARE(Column(kDosName),
             (QStringList{QStringLiteral("ONE"), QStringLiteral("HALF"), QStringLiteral("BLANK")}));
    QCOMPARE(ItemCount(), QStringLiteral("3 Items. "));
    Named<QAction>("Mnu_New_DB")->trigger();
    QCOMPARE(window_->Database().ItemCount(), 0);
    QCOMPARE(ItemCount(), QStringLiteral("0 Items. "));
    Named<QAction>("Mnu_New_DB")->trigger();
    QCOMPARE(ItemCount(), QStringLiteral("0 Items. "));
  }

  void exitAndQuitClose_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Exit.") << QStringLiteral("Command1");
    QTest::newRow("Quit...") << QStringLiteral("Mnu_Quit");
  }
  void exitAndQuitClose() {
    QFETCH(QString, control);
    LoadRows({{"A", "", "", "", "", ""}});
    if (auto* action = window_->findChild<QAction*>(control)) action->trigger();
    else QTest::mouseClick(window_->findChild<QPushButton*>(control), Qt::LeftButton);
    QVERIFY(!window_->isVisible());
  }

  void sortClicksAndArrows() {
    LoadRows({{"b.p", "ZED", "512", "", "", ""}, {"A.P", "alpha", "1024", "", "", ""},
              {"c.p", "Mid", "64", "", "", ""}});
    SortHeader* header = List()->Header();
    QTableView* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 0));  // "b.p" current
    for (int p = 0; p < 6; ++p) QVERIFY(!header->Marked(p));

    struct Click {
      int section;
      SortOrder order;
      QStringList dosNames;
    };
    const Click clicks[] = {
        {1, SortOrder::Ascending, {QStringLiteral("A.P"), QStringLiteral("c.p"), QStringLiteral("b.p")}},
        {1, SortOrder::Descending, {QStringLiteral("b.p"), QStringLiteral("c.p"), QStringLiteral("A.P")}},
        // Lengths compare as text: "64" after "512" after "1024", descending: 64, 512, 1024.
        {2, SortOrder::Descending, {QStringLiteral("c.p"), QStringLiteral("b.p"), QStringLiteral("A.P")}},
    };
    for (const Click& click : clicks) {
      ClickHeader(click.section);
      QCOMPARE(window_->Sort().sortColumn, click.section);
      QCOMPARE(window_->Sort().order, click.order);
      QVERIFY(window_->Sort().autoSort);
      QCOMPARE(Column(kDosName), click.dosNames);
      // The current row follows its item.
      QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("b.p"));
      const QImage shot = header->grab().toImage();
      for (int p = 0; p < 6; ++p) {
        QCOMPARE(header->Marked(p), p == click.section);
        bool red = false;
        const int left = header->sectionViewportPosition(p);
        for (int x = left; x < left + header->sectionSize(p) && x < shot.width(); ++x) {
          for (int y = 0; y < shot.height(); ++y) red |= QColor(shot.pixel(x, y)) == QColor(0xFF, 0x00, 0x00);
        }
        QVERIFY2(red == (p == click.section), qPrintable(QStringLiteral("section %1").arg(p)));
      }
    }
  }

  // A list of 100,000 rows or more sorts behind the waiting panel without a reset: the rows
  // stay whole, the selected rows and the current row follow their items.
  void largeListSortsBehindWaitingPanel() {
    constexpr int kRows = 100000;
    window_->RunBulkChange([&] {
      for (int i = 0; i < kRows; ++i) {
        // DOS names count up, ZX names count down: a sort by ZX name reverses the list.
        const int position = window_->Database().AppendItem("R" + std::to_string(100000 + i));
        window_->Database().SetField(position, kZxName, "Z" + std::to_string(999999 - i));
        window_->Database().SetField(position, kComments, "C" + std::to_string(i));
      }
    });
    // Rows 1 to 3 and 6 chosen with the mouse, row 6 the current one.
    QTableView* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(list, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(list, 5));
    QCOMPARE(window_->SelectedPositions(), (std::vector<int>{1, 2, 3, 6}));
    bool sawPanel = false;
    QTimer::singleShot(0, this, [&] { sawPanel = !List()->isVisible() && Named<QWidget>("Back")->isVisible(); });
    ClickHeader(kZxName);
    QVERIFY(sawPanel);
    QVERIFY(list->isVisible());
    QCOMPARE(window_->Sort().order, SortOrder::Ascending);
    for (int row = 0; row < kRows; ++row) {
      const DatabaseItem& item = window_->Database().Items()[static_cast<std::size_t>(row)];
      const int i = kRows - 1 - row;
      QCOMPARE(item.fields[kDosName], "R" + std::to_string(100000 + i));
      QCOMPARE(item.fields[kZxName], "Z" + std::to_string(999999 - i));
      QCOMPARE(item.fields[kComments], "C" + std::to_string(i));
    }
    QCOMPARE(window_->SelectedPositions(), (std::vector<int>{kRows - 5, kRows - 2, kRows - 1, kRows}));
    QCOMPARE(window_->CurrentPosition(), kRows - 5);
  }

  // Selections of several, overlapping ranges delete exactly their rows, each once.
  void bulkDeleteRemovesExactlyTheSelectedRows() {
    constexpr int kRows = 120000;
    window_->RunBulkChange([&] {
      for (int i = 1; i <= kRows; ++i) window_->Database().AppendItem(std::to_string(i));
    });
    QTableView* list = List();
    QItemSelection chosen;
    for (const auto& [first, last] : {std::pair{1, 3}, {2, 5}, {8, 8}, {1000, 109999}}) {
      chosen.select(window_->Model().index(first, 0), window_->Model().index(last, kColumnCount - 1));
    }
    list->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(window_->Database().ItemCount(), kRows - 5 - 1 - 109000);
    std::vector<std::string> expected;
    for (int i = 1; i <= kRows; ++i) {
      const int row = i - 1;
      if ((row >= 1 && row <= 5) || row == 8 || (row >= 1000 && row <= 109999)) continue;
      expected.push_back(std::to_string(i));
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
      QCOMPARE(window_->Database().Items()[k].fields[kDosName], expected[k]);
    }
    QCOMPARE(ItemCount(), QString::number(expected.size()) + QStringLiteral(" Items. "));
  }

  void firstClickOnDosNameSortsDescending() {
    LoadRows({{"a", "", "", "", "", ""}, {"C", "", "", "", "", ""}, {"b", "", "", "", "", ""}});
    ClickHeader(0);
    QCOMPARE(window_->Sort().order, SortOrder::Descending);
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("C"), QStringLiteral("b"), QStringLiteral("a")}));
  }

  void fitSortColumn_data() {
    QTest::addColumn<double>("caption");
    QTest::addColumn<double>("column");
    QTest::addColumn<double>("fitted");
    QTest::newRow("narrow grows") << 700.4 << 850.0 << 1050.0;
    QTest::newRow("odd half rounds down") << 701.0 << 850.0 << 1051.0;
    QTest::newRow("caption rounds first") << 700.6 << 850.0 << 1051.0;
    QTest::newRow("wide enough keeps") << 500.0 << 1800.0 << 1800.0;
    QTest::newRow("exactly wide keeps") << 600.0 << 900.0 << 900.0;
  }
  void fitSortColumn() {
    QFETCH(double, caption);
    QFETCH(double, column);
    QFETCH(double, fitted);
    QCOMPARE(FitSortColumnWidth(caption, column), fitted);
  }

  void sortWidensNarrowColumnOnly() {
    LoadRows({{"a", "", "1", "", "", ""}});
    const Twips t = Twips::OfPrimaryScreen();
    QTableView* list = List();
    const QFontMetrics metrics(list->font());
    const auto needed = [&](const QString& caption) {
      return t.X(FitSortColumnWidth(t.FromX(metrics.horizontalAdvance(caption)), 0));
    };
    list->setColumnWidth(kLength, 10);
    const int wide = list->columnWidth(kZxName);
    ClickHeader(kLength);
    QCOMPARE(list->columnWidth(kLength), needed(QStringLiteral("Length:")));
    ClickHeader(kZxName);
    QCOMPARE(list->columnWidth(kZxName), std::max(wide, needed(QStringLiteral("ZX Name:"))));
    QCOMPARE(list->columnWidth(kLength), needed(QStringLiteral("Length:")));
  }

  void layoutAtSizes_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("applies");
    QTest::newRow("design") << 10800.0 << 6500.0 << true;
    QTest::newRow("large") << 16000.0 << 11000.0 << true;
    QTest::newRow("at the bounds") << 4530.0 << 4290.0 << true;
    QTest::newRow("too narrow") << 4500.0 << 8000.0 << false;
    QTest::newRow("too low") << 9000.0 << 4270.0 << false;
  }
  void layoutAtSizes() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, applies);
    const Twips t = Twips::OfPrimaryScreen();
    // A known layout first, then the size under test; sizes are the window's outer ones.
    const QSize frameExtra = window_->frameGeometry().size() - window_->size();
    window_->resize(t.X(12000) - frameExtra.width(), t.Y(7000) - frameExtra.height());
    QTRY_COMPARE(window_->frameGeometry().width(), t.X(12000));
    QWidget* list = List();
    const QRect before = list->geometry();
    window_->resize(t.X(width) - frameExtra.width(), t.Y(height) - frameExtra.height());
    QTRY_COMPARE(window_->frameGeometry().size(), QSize(t.X(width), t.Y(height)));
    const double W = t.FromX(window_->frameGeometry().width());
    const double H = t.FromY(window_->frameGeometry().height());
    if (!applies) {
      QVERIFY(W < 4530 || H < 4290);
      QCOMPARE(list->geometry(), before);
      return;
    }
    const std::pair<const char*, QRect> places[] = {
        {"Scan_Dir", t.Rect(2010, 570, 1770, H - 1420)},
        {"File_List", t.Rect(3810, 540, W - 3930, H - 1860)},
        {"Back", t.Rect(3810, 540, W - 3930, H - 1860)},
        {"Dir1", t.Rect(-15, 915, 1995, H - 4000)},
    };
    for (const auto& [name, place] : places) QCOMPARE(Named<QWidget>(name)->geometry(), place);
    QCOMPARE(Named<QWidget>("Frame1")->geometry(), QRect(0, t.Y(H - 3060), t.X(1995), t.Y(2235)));
    QCOMPARE(Named<QWidget>("Frame2")->geometry(), QRect(t.X(3840), t.Y(H - 1380), t.X(6945), t.Y(555)));
    QCOMPARE(Named<QWidget>("Shape1")->geometry(), QRect(0, 0, t.X(W), t.Y(525)));
    QCOMPARE(Named<QWidget>("Item_Count")->geometry(), QRect(t.X(W - 1650), t.Y(120), t.X(1515), t.Y(255)));
    QCOMPARE(Named<QWidget>("Drive1")->geometry(), t.Rect(0, 570, 1995, 315));
    for (QWidget* shape : window_->findChildren<QWidget*>(QStringLiteral("Shape2"))) {
      if (shape->property("index").toInt() == 2) QCOMPARE(shape->geometry(), t.Rect(2010, 570, 1770, H - 1375));
    }
  }

  void add2dbBringsCurrentRowIntoView() {
    auto* add = Named<QCheckBox>("Add2DB");
    QTest::mouseClick(add, Qt::LeftButton);  // empty list: only the mark changes
    QVERIFY(add->isChecked());
    QVERIFY(window_->focusWidget() != List());
    std::vector<std::array<std::string, kColumnCount>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"ROW" + std::to_string(i), "", "", "", "", ""});
    LoadRows(rows);
    QTableView* list = List();
    list->setCurrentIndex(window_->Model().index(250, 0));
    list->scrollToTop();
    QVERIFY(!list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    add->setFocus();
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(!add->isChecked());
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    QTRY_COMPARE(window_->focusWidget(), static_cast<QWidget*>(list));
  }

  void commandsGivenTheirWindows() {
    QWidget* focusAtVerify = nullptr;
    int saves = 0, imports = 0, exports = 0;
    window_->SetCommandHandler(MainWindow::Command::Verify, [&] { focusAtVerify = window_->focusWidget(); });
    window_->SetCommandHandler(MainWindow::Command::Save, [&] { ++saves; });
    window_->SetCommandHandler(MainWindow::Command::Import, [&] { ++imports; });
    window_->SetCommandHandler(MainWindow::Command::ExportXml, [&] { ++exports; });
    auto* verify = Named<QPushButton>("Command2");
    QVERIFY(verify->isEnabled());
    QTest::mouseClick(verify, Qt::LeftButton);
    // The keyboard focus is on the sink, out of sight, when the verification opens.
    QVERIFY(focusAtVerify != nullptr);
    QCOMPARE(focusAtVerify->objectName(), QStringLiteral("KB_buffer"));
    QTest::mouseClick(Named<QPushButton>("Save"), Qt::LeftButton);
    Named<QAction>("Mnu_import")->trigger();
    QVERIFY(Named<QAction>("Mnu_ExportXml")->isEnabled());
    Named<QAction>("Mnu_ExportXml")->trigger();
    QCOMPARE(saves, 1);
    QCOMPARE(imports, 1);
    QCOMPARE(exports, 1);
    window_->SetCommandHandler(MainWindow::Command::Save, nullptr);
    QVERIFY(!Named<QPushButton>("Save")->isEnabled());
  }

  void driveChange() {
    auto* drives = Named<DriveList>("Drive1");
    const std::string missing = fixtureRoot_.filePath(QStringLiteral("gone")).toStdString();
    const std::string games = QDir(fixture_).canonicalPath().toStdString();
    drives->Fill({"/", games, missing}, "/");
    QCOMPARE(drives->currentText(), QStringLiteral("/"));

    // A drive that cannot be opened: "Disk error:" with the system's words, panes unchanged.
    const std::string dirBefore = Named<DirectoryPane>("Dir1")->Path();
    drives->setCurrentIndex(2);
    emit drives->activated(2);
    QCOMPARE(prompt_.told.size(), std::size_t{1});
    QCOMPARE(prompt_.told[0].title, std::string("Disk error:"));
    QCOMPARE(prompt_.told[0].text, std::string(std::strerror(ENOENT)));
    QVERIFY(prompt_.told[0].icon == MessageIcon::Error);
    QCOMPARE(Named<DirectoryPane>("Dir1")->Path(), dirBefore);
    QVERIFY(window_->ScanDirectory().empty());

    drives->setCurrentIndex(1);
    emit drives->activated(1);
    QCOMPARE(prompt_.told.size(), std::size_t{1});
    QCOMPARE(Named<DirectoryPane>("Dir1")->Path(), games);
    QCOMPARE(window_->ScanDirectory(), games);
    QCOMPARE(Named<FilePane>("Scan_Dir")->Directory(), games);
    QCOMPARE(Named<FilePane>("Scan_Dir")->count(), 5);
  }

  void mountPoints() {
    const char* mounts =
        "overlay / overlay rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /dev tmpfs rw 0 0\n"
        "sysfs /sys sysfs ro 0 0\n"
        "cgroup /sys/fs/cgroup cgroup2 ro 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
        "/dev/sdc1 /run/media/ann/CARD exfat rw 0 0\n"
        "/dev/sda3 /run/lock ext4 rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
        "/dev/sdd1 /mnt/zx btrfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "garbage\n";
    const auto isDirectory = [](const std::string& path) { return path != "/etc/hosts"; };
    const std::vector<std::string> expected = {"/", "/home", "/media/My Stick", "/mnt/zx", "/run/media/ann/CARD"};
    QCOMPARE(ListMountPoints(mounts, isDirectory), expected);
    QCOMPARE(ListMountPoints("", isDirectory), std::vector<std::string>{"/"});
    QCOMPARE(DriveOfPath(expected, "/home/ann/zx"), std::string("/home"));
    QCOMPARE(DriveOfPath(expected, "/homework"), std::string("/"));
    QCOMPARE(DriveOfPath(expected, "/media/My Stick"), std::string("/media/My Stick"));
  }

  void directoryPaneDoubleClick() {
    ChangeDirectory(fixtureRoot_.path());
    auto* dir1 = Named<DirectoryPane>("Dir1");
    const std::vector<std::string> ancestors = AncestorPaths(dir1->Path());
    QCOMPARE(AncestorPaths("/home/ann"), (std::vector<std::string>{"/", "/home", "/home/ann"}));
    // Ancestors from the root down, the current folder last among them, then the subfolder.
    QCOMPARE(dir1->count(), static_cast<int>(ancestors.size()) + 1);
    for (std::size_t i = 0; i < ancestors.size(); ++i) QCOMPARE(dir1->EntryPath(static_cast<int>(i)), ancestors[i]);
    QCOMPARE(dir1->currentRow(), static_cast<int>(ancestors.size()) - 1);
    const int games = dir1->count() - 1;
    QCOMPARE(dir1->item(games)->text(), QStringLiteral("games"));
    const QPoint at = dir1->visualItemRect(dir1->item(games)).center();
    QTest::mouseClick(dir1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(dir1->Path(), QDir(fixtureRoot_.path()).canonicalPath().toStdString());  // one click: no change
    DoubleClick(dir1->viewport(), at);
    QCOMPARE(window_->ScanDirectory(), QDir(fixture_).canonicalPath().toStdString());
    QCOMPARE(dir1->item(dir1->count() - 1)->text(), QStringLiteral("subfolder"));
    // Back up by a double-click on an ancestor.
    const int parent = static_cast<int>(ancestors.size()) - 1;
    QCOMPARE(dir1->EntryPath(parent), QDir(fixtureRoot_.path()).canonicalPath().toStdString());
    DoubleClick(dir1->viewport(), dir1->visualItemRect(dir1->item(parent)).center());
    QCOMPARE(window_->ScanDirectory(), QDir(fixtureRoot_.path()).canonicalPath().toStdString());
  }

  // An installed program starts both panes at the current folder, and the first scan reads
  // what they show.
  void panesAgreeAtStartWhenInstalled() {
    ProgramPlaces places;
    places.installed = true;
    places.startFolder = fixture_.toStdString();
    MainWindow installed(places);
    auto* dir1 = installed.findChild<DirectoryPane*>(QStringLiteral("Dir1"));
    auto* pane = installed.findChild<FilePane*>(QStringLiteral("Scan_Dir"));
    QCOMPARE(dir1->Path(), places.startFolder);
    QCOMPARE(pane->Directory(), places.startFolder);
    QCOMPARE(pane->count(), 5);
    QCOMPARE(installed.findChild<DriveList*>(QStringLiteral("Drive1"))->currentText(),
             QString::fromStdString(DriveOfPath(SystemDrives(), places.startFolder)));
    installed.show();
    QTest::mouseClick(installed.findChild<QPushButton*>(QStringLiteral("Do_Scan")), Qt::LeftButton);
    QCOMPARE(installed.Database().ItemCount(), 5);
    QCOMPARE(installed.Database().GetField(1, kDosName), std::string("EMPTY.P"));
  }

  void enterInDirectoryPaneOpensTheFolder_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
  }
  void enterInDirectoryPaneOpensTheFolder() {
    QFETCH(int, key);
    ChangeDirectory(fixtureRoot_.path());
    auto* dir1 = Named<DirectoryPane>("Dir1");
    dir1->setFocus();
    dir1->setCurrentRow(dir1->count() - 1);  // "games"
    QTest::keyClick(dir1, static_cast<Qt::Key>(key));
    QCOMPARE(window_->ScanDirectory(), QDir(fixture_).canonicalPath().toStdString());
    QCOMPARE(Named<FilePane>("Scan_Dir")->count(), 5);
    // Up again: the parent stands just before the current folder.
    dir1->setCurrentRow(static_cast<int>(AncestorPaths(dir1->Path()).size()) - 2);
    QTest::keyClick(dir1, static_cast<Qt::Key>(key));
    QCOMPARE(window_->ScanDirectory(), QDir(fixtureRoot_.path()).canonicalPath().toStdString());
    // Other keys only move the selection.
    QTest::keyClick(dir1, Qt::Key_Down);
    QCOMPARE(window_->ScanDirectory(), QDir(fixtureRoot_.path()).canonicalPath().toStdString());
  }

  // Walking into a folder through a symbolic link shows the link's path; the scan reads
  // the files through it.
  void linkPathIsKept() {
    const QString link = fixtureRoot_.filePath(QStringLiteral("shortcut"));
    QVERIFY(QFile::link(fixture_, link));
    ChangeDirectory(fixtureRoot_.path());
    auto* dir1 = Named<DirectoryPane>("Dir1");
    int row = -1;
    for (int i = 0; i < dir1->count(); ++i) {
      if (dir1->item(i)->text() == QStringLiteral("shortcut")) row = i;
    }
    QVERIFY(row >= 0);
    DoubleClick(dir1->viewport(), dir1->visualItemRect(dir1->item(row)).center());
    const std::string walked = QDir(fixtureRoot_.path()).canonicalPath().toStdString() + "/shortcut";
    QCOMPARE(window_->ScanDirectory(), walked);
    QCOMPARE(dir1->Path(), walked);
    QCOMPARE(dir1->item(static_cast<int>(AncestorPaths(walked).size()) - 1)->text(), QStringLiteral("shortcut"));
    QCOMPARE(Named<FilePane>("Scan_Dir")->Directory(), walked);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(window_->Database().ItemCount(), 5);
    QCOMPARE(window_->Database().GetField(3, kLength), std::string("1500"));  // GAME.P, read through the link
    QVERIFY(QFile::remove(link));
  }

  // A right press on a row outside the selection selects that row alone; inside the
  // selection it keeps the selection. Either way the popup then acts on what is selected.
  void rightPressSelectsTheRowUnderThePointer() {
    LoadRows({{"A", "", "", "", "", ""}, {"B", "", "", "", "", ""}, {"C", "", "", "", "", ""},
              {"D", "", "", "", "", ""}});
    QTableView* list = List();
    auto* popup = Named<QMenu>("Popup1");
    const auto rightClick = [&](int row) {
      QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(list, row));
      QTRY_VERIFY(popup->isVisible());
      popup->close();
      QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(list, row));
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(list, 1));
    rightClick(3);
    QCOMPARE(window_->SelectedPositions(), std::vector<int>{4});
    QCOMPARE(window_->CurrentPosition(), 4);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(list, 2));
    rightClick(1);
    QCOMPARE(window_->SelectedPositions(), (std::vector<int>{1, 2, 3}));
    Named<QAction>("Popup_Del")->trigger();
    QCOMPARE(Column(kDosName), QStringList{QStringLiteral("D")});
  }

  // The length column widens for the longest length shown, never narrower than designed.
  void lengthColumnFitsTheLongestLength() {
    QTableView* list = List();
    const int designed = list->columnWidth(kLength);
    LoadRows({{"A", "", "12", "", "", ""}});
    QCOMPARE(list->columnWidth(kLength), designed);
    LoadRows({{"A", "", "12", "", "", ""}, {"BIG", "", "1503360000", "", "", ""}});
    const int shown = list->columnWidth(kLength);
    QVERIFY(shown > designed);
    const QModelIndex big = window_->Model().index(1, kLength);
    QVERIFY(shown >= list->sizeHintForIndex(big).width());
    QVERIFY(list->fontMetrics().horizontalAdvance(QStringLiteral("1503360000")) < shown);
    // A single edit widens it too.
    window_->Model().SetField(1, kLength, "150336000000000");
    QVERIFY(list->columnWidth(kLength) > shown);
  }

  void scanCanBeCancelled_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("after");
    QTest::newRow("Cancel after 2 files") << false << 2;
    QTest::newRow("Escape after 1 file") << true << 1;
    QTest::newRow("Cancel after the last file") << false << 5;
  }
  void scanCanBeCancelled() {
    QFETCH(bool, escape);
    QFETCH(int, after);
    LoadRows({{"OLD.P", "OLD", "1", "00000000", "", "OLD (1Kb)"}});
    ChangeDirectory(fixture_);
    Named<QCheckBox>("Add2DB")->setChecked(true);
    bool buttonShown = false;
    window_->SetScanFileHook([&](std::size_t done) {
      if (static_cast<int>(done) != after) return;
      auto* cancel = Named<QPushButton>("Cancel_Scan");
      buttonShown = cancel->isVisible() && cancel->text() == QStringLiteral("Cancel");
      if (escape) {
        QTest::keyClick(window_.get(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(cancel, Qt::LeftButton);
      }
      // Nothing else takes input meanwhile.
      QTest::mouseClick(Named<QCheckBox>("Add2DB"), Qt::LeftButton);
    });
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    window_->SetScanFileHook({});
    QVERIFY(buttonShown);
    QVERIFY(Named<QCheckBox>("Add2DB")->isChecked());
    QCOMPARE(window_->Database().ItemCount(), 1 + after);
    QCOMPARE(ItemCount(), QStringLiteral("%1 Items. ").arg(1 + after));
    QVERIFY(List()->isVisible());
    QVERIFY(!Named<QPushButton>("Cancel_Scan")->isVisible());
    // The rows made are whole: as the core makes them from their files.
    CompareRowsWithTheirFiles(2);
    // The next scan runs to its end.
    Named<QCheckBox>("Add2DB")->setChecked(false);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(window_->Database().ItemCount(), 5);
  }

  // Every window title reads as designed: no application name is appended by the platform.
  void titlesHaveNothingAppended() {
    ConfigureApplication();
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QCOMPARE(window_->windowHandle()->title(), QStringLiteral("Brannoc By Tolvenor."));
  }

  void modelPassesTester() {
    QAbstractItemModelTester tester(&window_->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    ChangeDirectory(fixture_);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QTableView* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(list, 2));
    ClickHeader(kLength);
    ClickHeader(kLength);
    const int position = window_->Model().AppendItem("NEW.P");
    window_->Model().SetField(position, kZxName, "NEW");
    window_->Model().SetSmallIcon(position, "DUP");
    QCOMPARE(window_->Model().index(position - 1, kZxName).data().toString(), QStringLiteral("NEW"));
    QVERIFY(!window_->Model().index(position - 1, kDosName).data(Qt::DecorationRole).value<QPixmap>().isNull());
    QTest::keyClick(list, Qt::Key_Backspace);
    Named<QAction>("Mnu_Zlen")->trigger();
    Named<QAction>("Mnu_New_DB")->trigger();
  }

  void iconsAreDistinct() {
    const char* keys[] = {"DUP", "CORE", "CLONE", "CUT"};
    QList<QImage> pictures;
    for (const char* key : keys) {
      const QPixmap picture = SmallIconPixmap(key);
      QCOMPARE(picture.size(), QSize(16, 16));
      pictures << picture.toImage();
    }
    for (int a = 0; a < pictures.size(); ++a) {
      for (int b = a + 1; b < pictures.size(); ++b) QVERIFY(pictures[a] != pictures[b]);
    }
    QVERIFY(SmallIconPixmap("OK").isNull());
    QVERIFY(SortArrowPixmap(SortOrder::Ascending).toImage() != SortArrowPixmap(SortOrder::Descending).toImage());
  }

  // Each test program has a settings folder of its own (XDG_CONFIG_HOME), so the options
  // start unchecked and the user's own settings are never touched.
  void scanOptionsInToolsMenuRememberedAndUsed() {
    auto* tools = Named<QMenu>("Mnu_Tools");
    QAction* subfolders = window_->findChild<QAction*>(QStringLiteral("Mnu_Subfolders"));
    QAction* inside = window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"));
    QVERIFY(subfolders && inside);
    QVERIFY(tools->actions().contains(subfolders) && tools->actions().contains(inside));
    QCOMPARE(subfolders->text(), QStringLiteral("Include subfolders"));
    QCOMPARE(inside->text(), QStringLiteral("Look inside tape files and archives"));
    QVERIFY(subfolders->isCheckable() && inside->isCheckable());
    QVERIFY(!subfolders->isChecked() && !inside->isChecked());

    const QString tree = fixtureRoot_.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
    WriteFile(tree + QStringLiteral("/a.p"), QByteArray(200, '\x01'));
    WriteFile(tree + QStringLiteral("/sub/Demo.t81"), TwoProgramTape());
    ChangeDirectory(tree);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(Column(kDosName), QStringList{QStringLiteral("a.p")});

    subfolders->trigger();
    inside->trigger();
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("a.p"), QStringLiteral("Demo.t81"),
                                            QStringLiteral("Demo.t81 (ONE).p"), QStringLiteral("Demo.t81 (TWO).p")}));
    QCOMPARE(Named<QProgressBar>("ScanProgress")->maximum(), 2);  // the files found, not the rows
    QCOMPARE(window_->Model().index(1, kDosName).data(Qt::ToolTipRole).toString(), tree + QStringLiteral("/sub/Demo.t81"));
    QCOMPARE(window_->Model().index(3, kDosName).data(Qt::ToolTipRole).toString(),
             tree + QStringLiteral("/sub/Demo.t81 > program 2"));
    QVERIFY(window_->Model().index(3, kZxName).data(Qt::ToolTipRole).isNull());

    window_ = std::make_unique<MainWindow>();
    subfolders = window_->findChild<QAction*>(QStringLiteral("Mnu_Subfolders"));
    inside = window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"));
    QVERIFY(subfolders->isChecked() && inside->isChecked());
    subfolders->trigger();
    QVERIFY(!subfolders->isChecked());
    window_ = std::make_unique<MainWindow>();
    QVERIFY(!window_->findChild<QAction*>(QStringLiteral("Mnu_Subfolders"))->isChecked());
    QVERIFY(window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"))->isChecked());
    window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"))->trigger();
  }

  // "Compute MD5 and SHA-1" beside the two others: remembered, and used by the window's
  // scans, of the file pane's names and of a tree alike.
  void hashesInToolsMenuRememberedAndUsed() {
    auto* tools = Named<QMenu>("Mnu_Tools");
    QAction* hashes = window_->findChild<QAction*>(QStringLiteral("Mnu_Hashes"));
    QAction* inside = window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"));
    QVERIFY(hashes && inside);
    QVERIFY(tools->actions().contains(hashes));
    QCOMPARE(hashes->text(), QStringLiteral("Compute MD5 and SHA-1"));
    QVERIFY(hashes->isCheckable());
    QVERIFY(!hashes->isChecked() && !inside->isChecked());

    const QString folder = fixtureRoot_.filePath(QStringLiteral("hashed"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray loose(300, '\x05');
    const QByteArray tape = TwoProgramTape();
    WriteFile(folder + QStringLiteral("/a.p"), loose);
    WriteFile(folder + QStringLiteral("/Demo.t81"), tape);
    const auto digestsOf = [](const QByteArray& bytes) {
      return ComputeDigests(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
    };
    ChangeDirectory(folder);
    Named<QComboBox>("Filters")->setCurrentIndex(0);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(window_->Database().ItemCount(), 2);
    QVERIFY(!window_->Database().Item(1).digests && !window_->Database().Item(2).digests);

    hashes->trigger();
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(Column(kDosName), (QStringList{QStringLiteral("a.p"), QStringLiteral("Demo.t81")}));
    QVERIFY(window_->Database().Item(1).digests && window_->Database().Item(2).digests);
    QCOMPARE(*window_->Database().Item(1).digests, digestsOf(loose));
    QCOMPARE(*window_->Database().Item(2).digests, digestsOf(tape));

    inside->trigger();
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(window_->Database().ItemCount(), 4);
    for (int position = 1; position <= 4; ++position) QVERIFY(window_->Database().Item(position).digests);
    QCOMPARE(*window_->Database().Item(2).digests, digestsOf(tape));
    std::vector<std::uint8_t> program;
    std::string error;
    QVERIFY(ReadRowProgram(window_->Database().Item(4).origin, program, error));
    QCOMPARE(*window_->Database().Item(4).digests, ComputeDigests(program));
    inside->trigger();

    window_ = std::make_unique<MainWindow>();
    hashes = window_->findChild<QAction*>(QStringLiteral("Mnu_Hashes"));
    QVERIFY(hashes->isChecked());
    QVERIFY(!window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"))->isChecked());
    hashes->trigger();
    window_ = std::make_unique<MainWindow>();
    QVERIFY(!window_->findChild<QAction*>(QStringLiteral("Mnu_Hashes"))->isChecked());
  }

  // An option that cannot be kept (its settings folder cannot hold a file) is told as a
  // settings file that cannot be written is; the option stays as the user set it.
  void scanOptionThatCannotBeKeptIsTold() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = config + QStringLiteral("/brannoc");
    const QString aside = config + QStringLiteral("/brannoc.aside");
    QDir().mkpath(folder);
    QVERIFY(QDir().rename(folder, aside));
    WriteFile(folder, "not a folder");
    std::vector<QAction*> options;
    std::vector<bool> checked;
    std::vector<std::vector<RecordingPrompt::Told>> told;
    for (const char* name : {"Mnu_Subfolders", "Mnu_Inside", "Mnu_Hashes"}) {
      options.push_back(window_->findChild<QAction*>(QString::fromLatin1(name)));
      prompt_.told.clear();
      options.back()->trigger();
      checked.push_back(options.back()->isChecked());
      told.push_back(prompt_.told);
    }
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(aside, folder));
    for (QAction* option : options) option->trigger();
    for (std::size_t i = 0; i < options.size(); ++i) {
      QVERIFY(checked[i]);
      QCOMPARE(told[i].size(), std::size_t{1});
      QCOMPARE(told[i][0].title, std::string("File error:"));
      QCOMPARE(told[i][0].text,
               QString(folder + QStringLiteral("/brannoc.ini\r\n")).toStdString() + std::strerror(ENOTDIR));
      QVERIFY(told[i][0].icon == MessageIcon::Error);
    }
  }

  // F1 opens "About Brannoc" from the Help menu, Ctrl+Q quits, the menus have mnemonics; in
  // the list, End and Home go to the last and first row.
  void keys() {
    QTest::keyClick(window_.get(), Qt::Key_F1);
    QCOMPARE(prompt_.told.size(), std::size_t{1});
    QCOMPARE(prompt_.told[0].title, std::string("About Brannoc"));
    QVERIFY(prompt_.told[0].text.find(BRANNOC_VERSION) != std::string::npos);
    QCOMPARE(Named<QAction>("Mnu_Quit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(Named<QMenu>("Mnufiles")->title(), QStringLiteral("&Files"));
    QCOMPARE(Named<QMenu>("Mnu_Tools")->title(), QStringLiteral("&Tools"));
    QCOMPARE(Named<QMenu>("Mnu_View")->title(), QStringLiteral("&View"));

    std::vector<std::array<std::string, kColumnCount>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"F" + std::to_string(i) + ".P", "", "1", "", "", ""});
    LoadRows(rows);
    List()->setFocus();
    List()->setCurrentIndex(window_->Model().index(5, 2));
    QTest::keyClick(List(), Qt::Key_End);
    QCOMPARE(List()->currentIndex().row(), 299);
    QCOMPARE(List()->currentIndex().column(), 2);
    QTest::keyClick(List(), Qt::Key_Home);
    QCOMPARE(List()->currentIndex().row(), 0);

    QSignalSpy quit(window_.get(), &QObject::destroyed);
    QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window_->isVisible());
  }

  // A new scan shows its list from the top.
  void newScanStartsAtTheTop() {
    QVERIFY(QDir().mkpath(fixtureRoot_.filePath(QStringLiteral("many"))));
    for (int i = 0; i < 200; ++i) {
      WriteFile(fixtureRoot_.filePath(QStringLiteral("many/f%1.p").arg(i, 3, 10, QChar(u'0'))), QByteArray(10, '\x01'));
    }
    ChangeDirectory(fixtureRoot_.filePath(QStringLiteral("many")));
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    List()->scrollToBottom();
    QVERIFY(List()->verticalScrollBar()->value() > 0);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QCOMPARE(List()->verticalScrollBar()->value(), 0);
  }

  // The window's scans keep the user's scan cache: a second scan of unchanged files opens
  // none of them and gives the same rows, digests and the rows inside containers too.
  void scansUseTheScanCache() {
    const QString source = QStringLiteral(BRANNOC_CORPUS_DIR "/chernandezba_zesarux");
    if (!QDir(source).exists()) QSKIP("the ZX81 corpus is not on this machine");
    // A copy of the test's own, so that the opens counted are this window's and not those of
    // other tests reading the corpus; left to settle past the time within which the cache
    // does not remember a changed file.
    const QString corpus = fixtureRoot_.filePath(QStringLiteral("cached"));
    QVERIFY(QDir().mkpath(corpus));
    for (const QFileInfo& file : QDir(source).entryInfoList(QDir::Files)) {
      QVERIFY(QFile::copy(file.filePath(), corpus + u'/' + file.fileName()));
    }
    QTest::qSleep(4000);
    const QString cacheFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/brannoc/scan-cache");
    QCOMPARE(QString::fromStdString(ScanCache::UserCachePath()), cacheFile);
    QFile::remove(cacheFile);
    QAction* hashes = window_->findChild<QAction*>(QStringLiteral("Mnu_Hashes"));
    QAction* inside = window_->findChild<QAction*>(QStringLiteral("Mnu_Inside"));
    hashes->trigger();
    inside->trigger();
    ChangeDirectory(corpus);
    Named<QComboBox>("Filters")->setCurrentIndex(static_cast<int>(kAllFilesFilter));
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    QVERIFY(QFile::exists(cacheFile));
    const std::vector<DatabaseItem> first = window_->Database().Items();
    QVERIFY(first.size() > static_cast<std::size_t>(QDir(corpus).entryList(QDir::Files).size()));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(corpus).constData(), IN_OPEN) >= 0);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    int fileOpens = 0;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got = 0; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) ++fileOpens;  // a file of the folder, not the folder's listing
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    hashes->trigger();
    inside->trigger();
    QCOMPARE(fileOpens, 0);
    QCOMPARE(window_->Database().ItemCount(), static_cast<int>(first.size()));
    for (int position = 1; position <= window_->Database().ItemCount(); ++position) {
      const DatabaseItem& row = window_->Database().Item(position);
      QCOMPARE(row.fields, first[static_cast<std::size_t>(position - 1)].fields);
      QCOMPARE(row.origin, first[static_cast<std::size_t>(position - 1)].origin);
      QVERIFY(row.digests && *row.digests == *first[static_cast<std::size_t>(position - 1)].digests);
    }
  }

  void corpusScanMatchesCore() {
    const QString corpus = QStringLiteral(BRANNOC_CORPUS_DIR "/chernandezba_zesarux-extras");
    if (!QDir(corpus).exists()) QSKIP("the ZX81 corpus is not on this machine");
    ChangeDirectory(corpus);
    Named<QComboBox>("Filters")->setCurrentIndex(0);
    QTest::mouseClick(Named<QPushButton>("Do_Scan"), Qt::LeftButton);
    WorkingDatabase reference;
    const std::string dir = window_->ScanDirectory();
    Scan_Rom_Path(reference, dir, ListFiles(dir, kFilters[0].pattern), false);
    QVERIFY(reference.ItemCount() > 0);
    QCOMPARE(window_->Database().ItemCount(), reference.ItemCount());
    for (int position = 1; position <= reference.ItemCount(); ++position) {
      QCOMPARE(window_->Database().Item(position).fields, reference.Item(position).fields);
    }
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
