// "Import a data file.": the open dialog, ImportDatFile as one bulk change, the messages
// after it, the item count.

#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include "core/dat/dat_format.h"
#include "core/dat/dat_import.h"
#include "core/dat/logiqx_xml.h"
#include "core/database/sorting.h"
#include "core/zx81/paths.h"
#include "dialog_test_doubles.h"
#include "gui/commands.h"
#include "gui/dialog_prompt.h"
#include "gui/file_list_view.h"
#include "gui/import_command.h"
#include "gui/main_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;
using test_doubles::StdPath;

namespace {

using Row = std::array<std::string, kColumnCount>;

Row RowAt(const WorkingDatabase& db, int position) {
  Row row;
  for (int c = 0; c < kColumnCount; ++c) row[static_cast<std::size_t>(c)] = db.GetField(position, c);
  return row;
}

void Append(WorkingDatabase& db, const Row& row) {
  const int p = db.AppendItem(row[0]);
  for (int c = 1; c < kColumnCount; ++c) db.SetField(p, c, row[static_cast<std::size_t>(c)]);
}

// Plays the main window's part and records what happened when.
struct FakeMainWindow {
  WorkingDatabase db;
  SortState sort;
  RecordingPrompt prompt;
  ScriptedFileDialog files;
  int bulkChanges = 0;
  int rowsBeforeChange = -1, rowsAfterChange = -1;
  std::size_t toldDuringChange = 0;
  int refreshed = 0;

  ImportHooks Hooks(const std::string& programFolder) {
    ImportHooks hooks;
    hooks.sort = &sort;
    hooks.runBulkChange = [this](const std::function<void()>& change) {
      ++bulkChanges;
      rowsBeforeChange = db.ItemCount();
      change();
      rowsAfterChange = db.ItemCount();
      toldDuringChange = prompt.told.size();
    };
    hooks.refreshItemCount = [this] { ++refreshed; };
    hooks.prompt = &prompt;
    hooks.fileDialog = &files;
    hooks.places = PlacesBeside(programFolder);
    return hooks;
  }
};

}  // namespace

class ImportCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void ImportsASavedFileAfterTheRowsPresent();
  void ImportsALogiqxXmlFileByItsContent();
  void LargeLogiqxImportShowsItsProgress();
  void AsksForAnExistingFileInDatas();
  void NothingChosen_data();
  void NothingChosen();
  void RefusedFileIsToldAfterTheList();
  void UnreadableFileIsTold();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::string File(const char* name) const { return JoinPath(StdPath(dir_->path()), name); }
};

void ImportCommandTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

void ImportCommandTest::ImportsASavedFileAfterTheRowsPresent() {
  const Row rows[] = {
      {"FROG.P", "FROG", "16384", "0A1B2C3D", "11223344", "FROG (16Kb)"},
      {"NOBASIC.P", "NOBASIC", "99", "00000001", "", "NOBASIC (1Kb)"},
      {"EMPTY.P", "", "0", "00000000", "", " (1Kb)"},
      {"CAF\u00C9.P", "CAF\u00C9", "1025", "DEADBEEF", "Group \u2122", "\u20AC 5"},
  };
  WorkingDatabase saved;
  for (const Row& row : rows) Append(saved, row);
  saved.SetSmallIcon(1, "DUP");
  const std::string path = File("saved.dat");
  QVERIFY(WriteDatFile(path, DefaultDatCredits(), saved).ok);

  for (const int times : {1, 2}) {
    FakeMainWindow window;
    Append(window.db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT (1Kb)"});
    window.sort.autoSort = true;
    for (int i = 0; i < times; ++i) {
      window.files.answers.push_back(path);
      QCOMPARE(Mnu_import_Click(nullptr, window.db, window.Hooks(StdPath(dir_->path()))), ImportOutcome::Imported);
    }
    QVERIFY(!window.sort.autoSort);
    QCOMPARE(window.bulkChanges, times);
    QCOMPARE(window.refreshed, times);
    QCOMPARE(window.rowsAfterChange - window.rowsBeforeChange, 4);  // added inside the bulk change
    QVERIFY(window.prompt.told.empty());
    QCOMPARE(window.db.ItemCount(), 1 + 4 * times);
    QCOMPARE(window.db.GetField(1, kDosName), std::string("KEPT.P"));
    for (int t = 0; t < times; ++t) {
      for (int i = 0; i < 4; ++i) {
        const int position = 2 + 4 * t + i;
        Row expected = rows[i];
        // An empty BASIC CRC-32 comes back holding the ZX81 name.
        if (expected[kCrc32Basic].empty()) expected[kCrc32Basic] = expected[kZxName];
        QCOMPARE(RowAt(window.db, position), expected);
        QVERIFY(window.db.SmallIcon(position).empty());
      }
    }
  }
}

void ImportCommandTest::ImportsALogiqxXmlFileByItsContent() {
  const Row rows[] = {
      {"FROG.P", "FROG", "16384", "0A1B2C3D", "", "FROG (16Kb)"},
      {"tape.tzx", "", "9", "", "", ""},
  };
  WorkingDatabase saved;
  for (const Row& row : rows) Append(saved, row);
  // Hidden, and named like a DAT file: the content decides.
  const std::string path = File(".export.dat");
  QVERIFY(WriteLogiqxXmlFile(path, DefaultDatCredits(), saved).ok);

  FakeMainWindow window;
  window.files.answers.push_back(path);
  QCOMPARE(Mnu_import_Click(nullptr, window.db, window.Hooks(StdPath(dir_->path()))), ImportOutcome::Imported);
  QVERIFY(window.prompt.told.empty());
  QCOMPARE(window.bulkChanges, 1);
  QCOMPARE(window.db.ItemCount(), 2);
  // Every field as it was, the empty BASIC CRC-32 included.
  for (int i = 0; i < 2; ++i) QCOMPARE(RowAt(window.db, i + 1), rows[i]);
}

// A Logiqx datafile of several chunks, imported in the main window: the waiting panel shows
// how much of it is read, in per cent, and the window goes on handling its events meanwhile.
void ImportCommandTest::LargeLogiqxImportShowsItsProgress() {
  WorkingDatabase saved;
  for (int i = 0; i < 30000; ++i) Append(saved, {"G" + std::to_string(i) + ".P", "G" + std::to_string(i), "1000",
                                                 "0A1B2C3D", "", "a game"});
  const std::string path = File("large.xml");
  QVERIFY(WriteLogiqxXmlFile(path, DefaultDatCredits(), saved).ok);
  QVERIFY(QFileInfo(QFile::decodeName(path.c_str())).size() > 4 * static_cast<qint64>(kImportChunkSize));

  RecordingPrompt prompt;
  SetPromptOverride(&prompt);
  auto window = std::make_unique<MainWindow>();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  ScriptedFileDialog files;
  files.answers.push_back(path);
  ImportHooks hooks = MainWindowImportHooks(*window);
  hooks.fileDialog = &files;
  // Each chunk is made to take as long as a large file's do, so that the panel's interval
  // between two redraws passes while the file is read.
  const ImportProgress show = hooks.progress;
  hooks.progress = [&show](std::uint64_t done, std::uint64_t total) {
    QTest::qSleep(60);
    show(done, total);
  };
  // A timer is the window's event loop at work: it fires only while events are handled.
  QStringList seen;
  QTimer watch;
  watch.setInterval(0);
  connect(&watch, &QTimer::timeout, [&] {
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("ScanProgress"));
    if (!window->FileList().isVisible() && bar->isVisible() && bar->value() < bar->maximum()) seen << bar->text();
  });
  watch.start();
  QCOMPARE(Mnu_import_Click(window.get(), window->Database(), hooks), ImportOutcome::Imported);
  watch.stop();
  QCOMPARE(window->Database().ItemCount(), 30000);
  QVERIFY2(seen.size() >= 2, qPrintable(seen.join(u' ')));
  for (const QString& text : seen) QVERIFY2(text.endsWith(u'%'), qPrintable(text));
  QVERIFY2(seen.first() != seen.last(), qPrintable(seen.join(u' ')));
  QVERIFY(window->FileList().isVisible());
  window.reset();
  SetPromptOverride(nullptr);
  QVERIFY(prompt.told.empty());
}

void ImportCommandTest::AsksForAnExistingFileInDatas() {
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("datas")));
  FakeMainWindow window;
  window.files.answers.push_back(std::nullopt);
  Mnu_import_Click(nullptr, window.db, window.Hooks(StdPath(dir_->path())));
  QCOMPARE(window.files.requests.size(), std::size_t{1});
  const DialogRequest& request = window.files.requests[0];
  QVERIFY(request.kind == DialogRequest::Kind::Open);
  QCOMPARE(request.title, std::string("Import and merge a database ..."));
  QCOMPARE(request.fileName, std::string("My_Database.dat"));
  QCOMPARE(request.initialDir, File("datas"));
  QVERIFY(request.flags & kOfnFileMustExist);
  QCOMPARE(request.filters.size(), std::size_t{2});
  QCOMPARE(request.filters[0].first, std::string("RomCenter or Logiqx database files  (*.dat;*.xml)"));
  QCOMPARE(request.filters[0].second, std::string("*.dat;*.xml"));
}

void ImportCommandTest::NothingChosen_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("cancelled") << true;
  QTest::newRow("no such file") << false;
}

void ImportCommandTest::NothingChosen() {
  QFETCH(bool, cancel);
  FakeMainWindow window;
  Append(window.db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT (1Kb)"});
  window.sort.autoSort = true;
  window.files.answers.push_back(cancel ? std::nullopt : std::optional<std::string>(File("gone.dat")));
  QCOMPARE(Mnu_import_Click(nullptr, window.db, window.Hooks(StdPath(dir_->path()))), ImportOutcome::Cancelled);
  QCOMPARE(window.db.ItemCount(), 1);
  QCOMPARE(window.bulkChanges, 0);
  QVERIFY(window.prompt.told.empty());
  QVERIFY(!window.sort.autoSort);  // off all the same
  QCOMPARE(window.refreshed, 1);
}

void ImportCommandTest::RefusedFileIsToldAfterTheList() {
  // Entry lines, but no "[DAT]" line.
  const std::string path = File("refused.dat");
  QFile file(QFile::decodeName(path.c_str()));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[CREDITS]\r\n[GAMES]\r\n\xAC" "A\xAC" "B\xAC\r\n");
  file.close();

  FakeMainWindow window;
  window.files.answers.push_back(path);
  QCOMPARE(Mnu_import_Click(nullptr, window.db, window.Hooks(StdPath(dir_->path()))), ImportOutcome::Refused);
  QCOMPARE(window.db.ItemCount(), 0);
  QCOMPARE(window.toldDuringChange, std::size_t{0});  // no message box while the list is hidden
  const RecordingPrompt::Message refusal{"Unable to locate [CREDITS], [DAT] or [GAMES] sections!",
                                         " This Databas is corrupt.\r\nTry another DAT file please.",
                                         MessageIcon::Error};
  QCOMPARE(window.prompt.told, std::vector<RecordingPrompt::Message>{refusal});
  QCOMPARE(window.refreshed, 1);
}

void ImportCommandTest::UnreadableFileIsTold() {
  // A folder exists but cannot be read as a file.
  FakeMainWindow window;
  Append(window.db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT (1Kb)"});
  const std::string folder = StdPath(dir_->path());
  window.files.answers.push_back(folder);
  QCOMPARE(Mnu_import_Click(nullptr, window.db, window.Hooks(folder)), ImportOutcome::ReadFailed);
  QCOMPARE(window.db.ItemCount(), 1);
  QCOMPARE(window.toldDuringChange, std::size_t{0});
  const RecordingPrompt::Message failure{"File error:", folder + "\r\nIs a directory", MessageIcon::Error};
  QCOMPARE(window.prompt.told, std::vector<RecordingPrompt::Message>{failure});
  QCOMPARE(window.refreshed, 1);
}

QTEST_MAIN(ImportCommandTest)
#include "import_command_test.moc"
