// Running programs in the desktop program: the Tools menu's ROM, seconds and RAM, the program
// window's running screen, the gallery's running screens, "Run every program" and the web
// catalogue's running screens, every run off the window's thread and kept in the shared run
// cache.

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <deque>
#include <thread>

#include "core/database/row_origin.h"
#include "core/machine/program_runner.h"
#include "core/machine/zx81_rom.h"
#include "dialog_test_doubles.h"
#include "gui/app_settings.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_prompt.h"
#include "gui/file_dialogs.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/program_runs.h"
#include "gui/program_window.h"
#include "gui/run_menu.h"
#include "gui/screen_gallery.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::Child;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;
using test_doubles::StdPath;

namespace {

// Runs take a fraction of a second each, more under a sanitizer.
constexpr int kRunWait = 60000;

const QString kCorpus = QStringLiteral(BRANNOC_CORPUS_DIR);
const std::string kRomPath = BRANNOC_ROM_PATH;
// Its saved screen is blank; run, it shows "THIS IS A 16K ZX81" and stops with report 9/15.
const QString kSimpleFolder = kCorpus + u"/ikjordan_picozx81"_s;

// Answers the text questions from a script too.
class ScriptedPrompt : public RecordingPrompt {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> defaults;

  std::optional<std::string> Ask(const std::string&, const std::string& title, const std::string& defaultAnswer) override {
    if (answers.empty()) return RecordingPrompt::Ask({}, title, defaultAnswer);
    defaults.push_back(defaultAnswer);
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

DatabaseItem FileRow(const QString& folder, const std::string& name) {
  DatabaseItem item;
  item.fields[kDosName] = name;
  item.origin = FileOrigin(FolderOrigin(StdPath(folder)), name);
  return item;
}

// A row imported from a catalogue: no file behind it.
DatabaseItem ImportedRow() {
  DatabaseItem item;
  item.fields[kDosName] = "IMPORTED.P";
  return item;
}

// What the core gives for the row, run here without a cache: the picture the window must show.
QImage ExpectedRunningPicture(const DatabaseItem& row, std::string* outcome = nullptr) {
  RomReading rom = ReadZX81Rom(kRomPath);
  if (!rom.rom) return {};
  const RowRun run = ProgramRunner(*rom.rom, RunSettings{}, nullptr).RunRow(row);
  if (!run.run) return {};
  if (outcome) *outcome = RunOutcomeText(run.run->outcome);
  return RunningImage(run.run->picture).convertToFormat(QImage::Format_RGB32);
}

// The picture the gallery draws in the cell of index, as the user sees it.
QImage DrawnPicture(const ScreenGallery& gallery, const QModelIndex& index) {
  return gallery.Grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(gallery.PictureRect(index));
}

bool Blank(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      if (rgb.pixel(x, y) != 0xFFFFFFFFU) return false;
    }
  }
  return true;
}

}  // namespace

class ProgramRunsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    SetPromptOverride(&prompt_);
    prompt_ = ScriptedPrompt();
    QSettings settings = UserSettings();
    settings.remove(u"machine"_s);
    settings.remove(u"gallery"_s);
    settings.remove(u"folders"_s);
    settings.sync();
  }

  void cleanup() {
    window_.reset();
    // The windows' runs under way end before the next test; none goes on unseen.
    QVERIFY(WaitForBackgroundRuns(std::chrono::milliseconds(kRunWait)));
    SetPromptOverride(nullptr);
    QCOMPARE(prompt_.unexpected, 0);
  }

  // Runs go to threads of the queue's own and come back on the window's thread, the newest
  // request first; of the waiting ones only the newest are kept (cells scrolled away), a
  // request asked for again becomes the newest, and a clear drops what waits and what runs.
  void runQueueRunsTheNewestRequestsFirst() {
    QObject receiver;
    std::vector<std::uint64_t> done;
    bool onReceiverThread = true;
    RunQueue queue(
        &receiver,
        [&](std::uint64_t key, RowRun run) {
          onReceiverThread = onReceiverThread && QThread::currentThread() == receiver.thread();
          QCOMPARE(run.error, std::to_string(key));
          done.push_back(key);
        },
        1, 3);
    const auto runner = std::make_shared<const ProgramRunner>(ZX81Rom{}, RunSettings{}, nullptr);
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    const auto job = [](std::uint64_t key) {
      return [key](const ProgramRunner&) { return RowRun{std::nullopt, std::to_string(key), false}; };
    };
    queue.Request(1, runner, [&](const ProgramRunner&) {
      started = true;
      while (!release) std::this_thread::yield();
      return RowRun{std::nullopt, "1", false};
    });
    QTRY_VERIFY(started.load());
    for (std::uint64_t key = 2; key <= 6; ++key) queue.Request(key, runner, job(key));
    queue.Request(4, runner, job(4));
    queue.Request(1, runner, job(1));  // under way: not asked twice
    QCOMPARE(queue.Pending(), 4U);    // 1 under way; 4, 6, 5 waiting
    release = true;
    QTRY_COMPARE(done.size(), 4U);
    QCOMPARE(done, (std::vector<std::uint64_t>{1, 4, 6, 5}));
    QVERIFY(onReceiverThread);
    QCOMPARE(queue.Pending(), 0U);

    release = false;
    started = false;
    done.clear();
    queue.Request(7, runner, [&](const ProgramRunner&) {
      started = true;
      while (!release) std::this_thread::yield();
      return RowRun{std::nullopt, "7", false};
    });
    QTRY_VERIFY(started.load());
    queue.Request(8, runner, job(8));
    queue.Clear();
    queue.Request(9, runner, job(9));
    release = true;
    QTRY_COMPARE(done.size(), 1U);
    QTest::qWait(50);
    QCOMPARE(done, std::vector<std::uint64_t>{9});
  }

  // A file that is no ZX81 ROM is refused with what it is, and nothing changes; a ROM, under
  // a name that needs the settings file's escapes, is remembered where the core and
  // brannoc-cli read it, and the message names it.
  void romDialogRefusesOtherFilesAndTakesARom() {
    if (!QFile::exists(QString::fromStdString(kRomPath))) QSKIP("no ZX81 ROM for the tests at BRANNOC_ROM_PATH");
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"my roms"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString rom = folder + u"/zx81 edition é;2.rom"_s;
    QVERIFY(QFile::copy(QString::fromStdString(kRomPath), rom));
    const struct {
      const char* name;
      QByteArray bytes;
      std::string found;
    } refusals[] = {{"short.rom", QByteArray(100, 'x'), "100 bytes; a ZX81 ROM has 8192"},
                    {"zeros.rom", QByteArray(8192, '\0'), "which is no ZX81 ROM"},
                    {"empty.zip", QByteArray("PK\x03\x04", 4), "zip"}};
    OpenWindow({});
    ScriptedFileDialog* files = ScriptFileDialog();
    QAction* romEntry = window_->findChild<QAction*>(u"Mnu_Rom"_s);
    QVERIFY(romEntry);

    for (const auto& refusal : refusals) {
      const QString path = dir.filePath(QString::fromLatin1(refusal.name));
      test_doubles::WriteBytes(StdPath(path), refusal.bytes);
      files->answers = {StdPath(path)};
      prompt_.told.clear();
      romEntry->trigger();
      QCOMPARE(prompt_.told.size(), 1U);
      QCOMPARE(prompt_.told[0].title, std::string(kRomTitle));
      QCOMPARE(prompt_.told[0].icon, MessageIcon::Error);
      QVERIFY2(prompt_.told[0].text.find(StdPath(path)) != std::string::npos, prompt_.told[0].text.c_str());
      QVERIFY2(prompt_.told[0].text.find(refusal.found) != std::string::npos, prompt_.told[0].text.c_str());
      QVERIFY(!UserSettings().contains(QString::fromLatin1(kRomKey)));
      QCOMPARE(RememberedRomPath(), std::string());
    }
    // A cancel changes nothing and tells nothing.
    prompt_.told.clear();
    files->answers = {std::nullopt};
    romEntry->trigger();
    QVERIFY(prompt_.told.empty());

    files->answers = {StdPath(rom)};
    romEntry->trigger();
    QCOMPARE(prompt_.told.size(), 1U);
    QCOMPARE(prompt_.told[0].title, std::string(kRomTitle));
    QCOMPARE(prompt_.told[0].icon, MessageIcon::Information);
    QVERIFY2(prompt_.told[0].text.find("4B1DD6EB") != std::string::npos, prompt_.told[0].text.c_str());
    QVERIFY2(prompt_.told[0].text.find(StdPath(rom)) != std::string::npos, prompt_.told[0].text.c_str());
    QCOMPARE(UserSettings().value(QString::fromLatin1(kRomKey)).toString(), QString::fromStdString(EncodeSettingPath(StdPath(rom))));
    QCOMPARE(RememberedRomPath(), StdPath(rom));
    QVERIFY(ChooseZX81Rom({}).rom.has_value());

    // Every request is an open dialog for existing files, titled as the messages; the next
    // one opens where the ROM was taken from.
    for (const DialogRequest& request : files->requests) {
      QCOMPARE(request.kind, DialogRequest::Kind::Open);
      QCOMPARE(request.title, std::string(kRomTitle));
      QVERIFY(request.flags & kOfnFileMustExist);
    }
    files->answers = {std::nullopt};
    romEntry->trigger();
    QCOMPARE(QFile::decodeName(files->requests.back().initialDir.c_str()), folder);
  }

  // "Run seconds..." takes whole seconds from 1 to 3600 and refuses anything else; the RAM
  // is one of four sizes; both are kept for the next start.
  void runSecondsAndRamAreKept() {
    OpenWindow({});
    QAction* seconds = window_->findChild<QAction*>(u"Mnu_RunSeconds"_s);
    QVERIFY(seconds);
    for (const char* wrong : {"0", "3601", "ten", "", "-5", "2.5"}) {
      prompt_.told.clear();
      prompt_.answers = {std::string(wrong)};
      seconds->trigger();
      QCOMPARE(prompt_.told.size(), 1U);
      QCOMPARE(prompt_.told[0].title, std::string(kRunSecondsTitle));
      QVERIFY2(prompt_.told[0].text.find("is no number of seconds from 1 to 3600") != std::string::npos, wrong);
      QCOMPARE(UserRunSettings().seconds, 10.0);
    }
    prompt_.told.clear();
    prompt_.answers = {std::string("3600"), std::nullopt, std::string("25")};
    for (int i = 0; i < 3; ++i) seconds->trigger();
    QVERIFY(prompt_.told.empty());
    QCOMPARE(UserRunSettings().seconds, 25.0);
    // Each question proposes the seconds kept: the default, then 3600 (a cancel keeps it).
    QCOMPARE(prompt_.defaults.back(), std::string("3600"));
    QCOMPARE(prompt_.defaults.front(), std::string("10"));

    QCOMPARE(UserRunSettings().ramKiB, 16);
    QVERIFY(window_->findChild<QAction*>(u"Mnu_RunRam_16"_s)->isChecked());
    window_->findChild<QAction*>(u"Mnu_RunRam_2"_s)->trigger();
    QCOMPARE(UserRunSettings().ramKiB, 2);
    QVERIFY(!window_->findChild<QAction*>(u"Mnu_RunRam_16"_s)->isChecked());
    // A new window shows the choices kept; a hand-edited value out of range is the default.
    OpenWindow({});
    QVERIFY(window_->findChild<QAction*>(u"Mnu_RunRam_2"_s)->isChecked());
    UserSettings().setValue(QString::fromLatin1(kRunRamKey), 3);
    UserSettings().setValue(QString::fromLatin1(kRunSecondsKey), 9999);
    QCOMPARE(UserRunSettings().ramKiB, 16);
    QCOMPARE(UserRunSettings().seconds, 10.0);
  }

  // The program window runs the program off its thread ("Running the program..." meanwhile)
  // and shows its running screen beside the saved one, how the run ended, and saves it.
  void programWindowShowsTheRunningScreen() {
    RequireRomAndCorpus();
    const DatabaseItem simple = FileRow(kSimpleFolder, "simple.p");
    std::string outcome;
    const QImage expected = ExpectedRunningPicture(simple, &outcome);
    QVERIFY(!expected.isNull());
    QVERIFY(outcome.starts_with("Stopped with the report 9/15"));
    KeepRomPath(kRomPath, prompt_);
    OpenWindow({simple});
    FrmProgram* frm = LookAt(1);
    QVERIFY(frm);
    auto* running = Child<QLabel>(frm, u"Program_Running_Screen"_s);
    auto* outcomeLabel = Child<QLabel>(frm, u"Program_Running_Outcome"_s);
    auto* save = Child<QPushButton>(frm, u"Save_Running_Picture"_s);
    // No event was handled since the window was shown: the run cannot have been taken in yet.
    QCOMPARE(running->text(), u"Running the program..."_s);
    QVERIFY(!save->isEnabled());
    QCOMPARE(Child<QLabel>(frm, u"Program_Screen_Caption"_s)->text(), u"Saved screen"_s);
    QCOMPARE(Child<QLabel>(frm, u"Program_Running_Caption"_s)->text(), u"Running screen"_s);

    QTRY_VERIFY_WITH_TIMEOUT(!frm->RunningPicture().isNull(), kRunWait);
    QCOMPARE(frm->RunningPicture().convertToFormat(QImage::Format_RGB32), expected);
    QVERIFY(Blank(frm->Picture()));
    QVERIFY(!Blank(frm->RunningPicture()));
    QCOMPARE(outcomeLabel->text(), QString::fromStdString(outcome));
    // Drawn at the saved screen's scale, in whole pixels.
    QCOMPARE(running->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             expected.scaled(512, 384, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    QTemporaryDir dir;
    auto dialog = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* script = dialog.get();
    frm->SetFileDialog(std::move(dialog));
    const QString path = dir.filePath(u"running.png"_s);
    script->answers = {StdPath(path)};
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(script->requests.size(), 1U);
    QCOMPARE(script->requests[0].fileName, std::string("simple-running.png"));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), QSize(256, 192));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected);
  }

  // Without a ROM the running pane says how to give one; once one is chosen the program
  // shown runs.
  void programWindowWithoutARomSaysWhy() {
    RequireRomAndCorpus();
    if (FindInstalledZX81Rom()) QSKIP("a ZX81 ROM is installed where emulators keep theirs");
    OpenWindow({FileRow(kSimpleFolder, "simple.p")});
    FrmProgram* frm = LookAt(1);
    QVERIFY(frm);
    QCOMPARE(Child<QLabel>(frm, u"Program_Running_Screen"_s)->text(), QString::fromLatin1(kNoRomText));
    QVERIFY(!Child<QPushButton>(frm, u"Save_Running_Picture"_s)->isEnabled());
    ScriptFileDialog()->answers = {kRomPath};
    window_->findChild<QAction*>(u"Mnu_Rom"_s)->trigger();
    QCOMPARE(prompt_.told.size(), 1U);
    QTRY_VERIFY_WITH_TIMEOUT(!frm->RunningPicture().isNull(), kRunWait);
    QVERIFY(Child<QLabel>(frm, u"Program_Running_Outcome"_s)->text().startsWith(u"Stopped with the report 9/15"_s));
  }

  // A row without a program, and a tape's own row, show no running screen; a program chosen
  // inside the tape runs from its place on the tape.
  void onlyProgramsRun() {
    RequireRomAndCorpus();
    KeepRomPath(kRomPath, prompt_);
    const QString tapes = kCorpus + u"/chernandezba_zesarux"_s;
    OpenWindow({ImportedRow(), FileRow(tapes, "agenda.p81")});
    FrmProgram* frm = LookAt(1);
    QVERIFY(frm);
    auto* running = Child<QLabel>(frm, u"Program_Running_Screen"_s);
    QVERIFY(!running->isVisible());
    QVERIFY(Child<QLabel>(frm, u"Program_Screen"_s)->isVisible());
    LookAt(2);
    QVERIFY(!running->isVisible());
    QVERIFY(frm->RunningPicture().isNull());
    auto* inner = Child<QTreeWidget>(frm, u"Program_Inner"_s);
    QVERIFY(inner->topLevelItemCount() > 0);
    QTest::mouseClick(Child<QPushButton>(frm, u"Open_Inner"_s), Qt::LeftButton);
    QVERIFY(running->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!Child<QLabel>(frm, u"Program_Running_Outcome"_s)->text().isEmpty(), kRunWait);
  }

  // The gallery shows running screens by default once there is a ROM, made off the window's
  // thread; the choice of saved screens is kept.
  void galleryShowsRunningScreens() {
    RequireRomAndCorpus();
    KeepRomPath(kRomPath, prompt_);
    const DatabaseItem simple = FileRow(kSimpleFolder, "simple.p");
    const QImage expected = ExpectedRunningPicture(simple);
    OpenWindow({simple});
    ScreenGallery* gallery = OpenGallery();
    QVERIFY(gallery);
    auto* kind = Child<QComboBox>(gallery, u"Screens_Kind"_s);
    QCOMPARE(kind->currentText(), u"Running screens"_s);
    QVERIFY(!Child<QLabel>(gallery, u"Screens_Kind_Note"_s)->isVisible());
    const QModelIndex cell = gallery->Grid()->model()->index(0, 0);
    const auto drawn = [gallery, cell] { return DrawnPicture(*gallery, cell); };
    QTRY_COMPARE_WITH_TIMEOUT(drawn(), expected, kRunWait);
    QCOMPARE(gallery->Running().Pending(), 0U);

    kind->setCurrentIndex(kind->findText(u"Saved screens"_s));
    QVERIFY(Blank(drawn()));
    QCOMPARE(UserSettings().value(u"gallery/screens"_s).toString(), u"saved"_s);
    delete gallery;
    gallery = OpenGallery();
    QCOMPARE(Child<QComboBox>(gallery, u"Screens_Kind"_s)->currentText(), u"Saved screens"_s);
  }

  // Without a ROM the running screens cannot be chosen, the gallery says why, and the saved
  // screens show; a ROM chosen meanwhile brings them.
  void galleryWithoutARomShowsSavedScreens() {
    RequireRomAndCorpus();
    if (FindInstalledZX81Rom()) QSKIP("a ZX81 ROM is installed where emulators keep theirs");
    const DatabaseItem simple = FileRow(kSimpleFolder, "simple.p");
    OpenWindow({simple});
    ScreenGallery* gallery = OpenGallery();
    QVERIFY(gallery);
    auto* kind = Child<QComboBox>(gallery, u"Screens_Kind"_s);
    auto* note = Child<QLabel>(gallery, u"Screens_Kind_Note"_s);
    QCOMPARE(kind->currentText(), u"Saved screens"_s);
    QVERIFY(!qobject_cast<QStandardItemModel*>(kind->model())->item(1)->isEnabled());
    QVERIFY(note->isVisible());
    QCOMPARE(note->toolTip(), QString::fromLatin1(kNoRomText));
    const QModelIndex cell = gallery->Grid()->model()->index(0, 0);
    const auto drawn = [gallery, cell] { return DrawnPicture(*gallery, cell); };
    QVERIFY(Blank(drawn()));
    QCOMPARE(gallery->Running().Pending(), 0U);

    ScriptFileDialog()->answers = {kRomPath};
    window_->findChild<QAction*>(u"Mnu_Rom"_s)->trigger();
    QCOMPARE(kind->currentText(), u"Running screens"_s);
    QVERIFY(!note->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(drawn(), ExpectedRunningPicture(simple), kRunWait);
  }

  // "Run every program" runs the rows behind the waiting panel and tells the counts; the
  // program window and the gallery then take the runs from the cache.
  void runEveryProgramFillsTheCache() {
    RequireRomAndCorpus();
    KeepRomPath(kRomPath, prompt_);
    const DatabaseItem simple = FileRow(kSimpleFolder, "simple.p");
    // A tape's own row and an imported row have no program; a file that went cannot be read.
    OpenWindow({simple, FileRow(kCorpus + u"/chernandezba_zesarux"_s, "agenda.p81"), ImportedRow(), simple,
                FileRow(kSimpleFolder, "gone.p")});
    window_->FileList().setCurrentIndex(window_->Model().index(1, 0));
    window_->findChild<QAction*>(u"Mnu_RunAll"_s)->trigger();
    QCOMPARE(prompt_.told.size(), 1U);
    QCOMPARE(prompt_.told[0].title, std::string(kRunAllTitle));
    QCOMPARE(prompt_.told[0].text, std::string("Programs run: 2.\r\n\r\nStill running: 0\r\nStopped with a report: 2\r\n"
                                               "Lost: 0\r\nNot loaded (load error): 0\r\n"
                                               "Programs whose file could not be read: 1"));
    // The list and its current row are as they were.
    QVERIFY(window_->FileList().isVisible());
    QCOMPARE(window_->CurrentPosition(), 2);

    const RunCache::Counts before = SharedRunCache()->GetCounts();
    FrmProgram* frm = LookAt(1);
    QVERIFY(frm);
    QTRY_VERIFY_WITH_TIMEOUT(!frm->RunningPicture().isNull(), kRunWait);
    ScreenGallery* gallery = OpenGallery();
    QVERIFY(gallery);
    QTRY_COMPARE_WITH_TIMEOUT(gallery->Running().Arrivals(), std::uint64_t{5}, kRunWait);
    const RunCache::Counts after = SharedRunCache()->GetCounts();
    QCOMPARE(after.remembered, before.remembered);
    QVERIFY(after.found >= before.found + 3);
  }

  // The web catalogue runs the rows first, behind the waiting panel, and shows each page's
  // running screen and how the run ended beside the saved screen.
  void webExportShowsTheRunningScreens() {
    RequireRomAndCorpus();
    KeepRomPath(kRomPath, prompt_);
    const DatabaseItem simple = FileRow(kSimpleFolder, "simple.p");
    std::string outcome;
    const QImage expected = ExpectedRunningPicture(simple, &outcome);
    OpenWindow({simple});
    QTemporaryDir site;
    test_doubles::ModalScript script({[&site](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      QVERIFY(dialog != nullptr);
      dialog->setDirectory(site.path());
      dialog->selectFile(site.path());
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }});
    window_->findChild<QAction*>(u"Mnu_ExportHtml"_s)->trigger();
    QCOMPARE(script.Seen(), 1);
    QVERIFY(prompt_.told.empty());
    bool runningPicture = false;
    bool savedPicture = false;
    for (QDirIterator png(site.path(), {u"*.png"_s}, QDir::Files, QDirIterator::Subdirectories); png.hasNext();) {
      const QImage image = QImage(png.next()).convertToFormat(QImage::Format_RGB32);
      runningPicture = runningPicture || image == expected;
      savedPicture = savedPicture || (image.size() == QSize(256, 192) && Blank(image));
    }
    QVERIFY(runningPicture);
    QVERIFY(savedPicture);
    bool outcomeSaid = false;
    for (QDirIterator page(site.path() + u"/programs"_s, {u"*.html"_s}, QDir::Files); page.hasNext();) {
      outcomeSaid = outcomeSaid || test_doubles::ReadBytes(StdPath(page.next())).contains(QByteArray::fromStdString(outcome));
    }
    QVERIFY(outcomeSaid);
  }

  // Escape stops the work between rows: the rows not begun are not run, and the message
  // says how many.
  void runEveryProgramStops() {
    RequireRomAndCorpus();
    KeepRomPath(kRomPath, prompt_);
    std::vector<DatabaseItem> rows;
    QDirIterator files(kCorpus, {u"*.p"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext() && rows.size() < 60) {
      const QFileInfo file(files.next());
      rows.push_back(FileRow(file.absolutePath(), StdPath(file.fileName())));
    }
    QCOMPARE(rows.size(), 60U);
    OpenWindow(rows);
    // Taken as soon as the waiting panel listens, before the first rows are done.
    QCoreApplication::postEvent(window_.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    window_->findChild<QAction*>(u"Mnu_RunAll"_s)->trigger();
    QCOMPARE(prompt_.told.size(), 1U);
    const std::string& text = prompt_.told[0].text;
    const auto at = text.find("\r\n\r\nStopped: ");
    QVERIFY2(at != std::string::npos, text.c_str());
    const int notRun = std::stoi(text.substr(at + 13));
    const int run = std::stoi(text.substr(std::string("Programs run: ").size()));
    QVERIFY2(notRun > 0 && run + notRun <= 60, text.c_str());
    QVERIFY(window_->FileList().isVisible());
  }

 private:
  void RequireRomAndCorpus() {
    if (!QFile::exists(QString::fromStdString(kRomPath))) QSKIP("no ZX81 ROM for the tests at BRANNOC_ROM_PATH");
    if (!QFile::exists(kSimpleFolder + u"/simple.p"_s)) QSKIP("the ZX81 corpus is not at BRANNOC_CORPUS_DIR");
  }

  void OpenWindow(const std::vector<DatabaseItem>& rows) {
    window_.reset();
    window_ = std::make_unique<MainWindow>();
    WireCommands(*window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->RunBulkChange([&] {
      for (const DatabaseItem& row : rows) window_->Database().AppendItem(DatabaseItem(row));
    });
    window_->RefreshItemCount();
  }

  ScriptedFileDialog* ScriptFileDialog() {
    auto dialog = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* script = dialog.get();
    window_->findChild<RunMenu*>(u"Run_Menu"_s)->SetFileDialog(std::move(dialog));
    return script;
  }

  // "Look at this program..." on the row at position (from 1).
  FrmProgram* LookAt(int position) {
    window_->FileList().setCurrentIndex(window_->Model().index(position - 1, kZxName));
    window_->findChild<QAction*>(u"Pop_Look"_s)->trigger();
    return window_->findChild<FrmProgram*>(u"FrmProgram"_s);
  }

  ScreenGallery* OpenGallery() {
    window_->findChild<QAction*>(u"Mnu_Screens"_s)->trigger();
    auto* gallery = window_->findChild<ScreenGallery*>(u"FrmScreens"_s);
    if (!gallery) return nullptr;
    auto* zoom = gallery->findChild<QComboBox*>(u"Screens_Zoom"_s);
    zoom->setCurrentIndex(zoom->findText(u"1:1"_s));
    gallery->resize(900, 700);
    if (!QTest::qWaitForWindowExposed(gallery)) return nullptr;
    return gallery;
  }

  ScriptedPrompt prompt_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(ProgramRunsTest)
#include "program_runs_test.moc"
