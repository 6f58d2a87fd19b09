// The file dialogs (clsCDEx) and the save dialog Save_Datas.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/dat/datainfos.h"
#include "core/dat/save_database.h"
#include "core/zx81/paths.h"
#include "dialog_test_doubles.h"
#include "gui/file_dialogs.h"
#include "gui/program_places.h"
#include "gui/save_dialog.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::Child;
using test_doubles::ModalScript;
using test_doubles::ReadBytes;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;
using test_doubles::StdPath;
using test_doubles::WriteBytes;

namespace {

// Looks through every descendant named "Credit" and returns the first one whose "index" property
// equals the given index. On no match it logs a warning and returns nullptr, so a wrong index
// shows up in the test output and does not pass silently.
QWidget* Credit(QWidget* window, int index) {
  for (QWidget* box : window->findChildren<QWidget*>(u"Credit"_s)) {
    if (box->property("index").toInt() == index) return box;
  }
  qWarning("no Credit(%d)", index);
  return nullptr;
}

// Reads a credit box of either kind. A single-line box gives text() and a multi-line one gives
// toPlainText(). Any other widget, and the nullptr Credit returns for an unknown index, reads as
// an empty QString, because qobject_cast of nullptr yields nullptr.
QString CreditText(QWidget* window, int index) {
  QWidget* box = Credit(window, index);
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(box)) return text->toPlainText();
  return {};
}

// Writes through the same two-way dispatch as CreditText. For an index with no box, nothing is set
// beyond Credit's warning.
void SetCredit(QWidget* window, int index, const QString& text) {
  QWidget* box = Credit(window, index);
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->setText(text);
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->setPlainText(text);
}

// Builds a two-row catalogue. The second row leaves column 4 empty and has a small size, so the
// written DAT shows how an empty field is laid out in the last record.
WorkingDatabase SmallCatalogue() {
  WorkingDatabase db;
  const std::array<std::string, kColumnCount> rows[] = {
      {"FROG.P", "FROG", "16384", "0A1B2C3D", "11223344", "FROG (16Kb)"},
      {"NOBASIC.P", "NOBASIC", "99", "00000001", "", "NOBASIC (1Kb)"},
  };
  for (const auto& row : rows) {
    // AppendItem takes the first column and returns the row's position. The other columns are then
    // set by position, starting at column 1 because column 0 is already filled.
    const int p = db.AppendItem(row[0]);
    for (int c = 1; c < kColumnCount; ++c) db.SetField(p, c, row[static_cast<std::size_t>(c)]);
  }
  return db;
}

// What WriteDatFile makes of these credits and rows, for comparison.
QByteArray ExpectedDat(const QTemporaryDir& dir, const DatCredits& credits, const WorkingDatabase& db) {
  // Writes the same credits and rows with WriteDatFile under a separate name in the same folder,
  // so a test can compare the dialog's output byte for byte. A failed write returns an empty
  // array, and that cannot equal a target holding real data.
  const std::string path = StdPath(dir.filePath(u"expected.dat.ref"_s));
  if (!WriteDatFile(path, credits, db).ok) return {};
  return ReadBytes(path);
}

}  // namespace

// QtTest runs init before each slot and cleanup after it, so each test works in a fresh empty
// temporary folder. EscapeLeaves depends on that when it checks the folder is still empty.
class SaveDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void FilterSplitsIntoPairs();
  void PrepareDialogPassesThePropertiesOn();
  void CancelAndConfirm();
  void RealDialogOpensInTheFolderWithTheFilter();
  void RealSaveDialogCancelled();
  void FilterCaptionsShowTheirPatternsOnce();
  void DatCommandsOpenInDatasWhenItExists();

  void OpensWithItsDefaults();
  void SavesANewFile();
  void OverwriteQuestion_data();
  void OverwriteQuestion();
  void ProtectedTargetIsToldAndChosenAgain();
  void ProtectedSettingsFileIsKept();
  void WriteFailureIsToldAndTheDialogStaysUsable();
  void RecallFromTheSettingsFile();
  void RecallWithoutTheSettingsFileEmptiesTheBoxes();
  void EscapeLeaves();
  void SettingsFileThatCannotBeWrittenIsTold();
  void InstalledPlacesKeepSettingsAndDialogsInTheUsersFolders();
  void LongCreditsShowTheirStart();
  void LongWriteRunsThroughItsSeamAndTellsAfterIt();

 private:
  // Recreated for each test, and reset in cleanup, which removes the folder and its files.
  std::unique_ptr<QTemporaryDir> dir_;
  std::string Folder() const { return StdPath(dir_->path()); }
  // Joins a file name onto the temporary folder as a native std::string, the form the dialogs and
  // WriteBytes take.
  std::string File(const char* name) const { return JoinPath(Folder(), name); }
};

// If the temporary folder cannot be made, QVERIFY ends the test here, before Folder() is used on
// an invalid path.
void SaveDialogTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

void SaveDialogTest::cleanup() { dir_.reset(); }

// Each description is paired with the pattern after it. An empty string yields no pairs, and
// semicolon-separated patterns stay together as one pattern. A final description with no pattern
// ("Lonely") is dropped rather than paired with nothing.
void SaveDialogTest::FilterSplitsIntoPairs() {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  QCOMPARE(SplitFilter(kDatFilter), (Pairs{{"RomCenter database files  (*.dat)", "*.dat"}, {"Other files (*.*)", "*.*"}}));
  QCOMPARE(SplitFilter(""), Pairs{});
  QCOMPARE(SplitFilter("Text|*.txt;*.asc"), (Pairs{{"Text", "*.txt;*.asc"}}));
  QCOMPARE(SplitFilter("Text|*.txt|Lonely"), (Pairs{{"Text", "*.txt"}}));
}

// Prepare_Dialog copies the dialog's properties into a DialogRequest without changing the dialog
// itself. 0xFF set on the dialog comes out as 0x1F in the request, while flags() still reads 0xFF.
// With no InitDir the request falls back to GetAppPath(), and SelDir is ignored. No filter was
// set, so filters stays empty.
void SaveDialogTest::PrepareDialogPassesThePropertiesOn() {
  clsCDEx dialog;
  QCOMPARE(dialog.Filename(), std::string());
  QCOMPARE(dialog.FilterIndex(), 0);
  QCOMPARE(dialog.flags(), 0u);
  QVERIFY(!dialog.CancelError());

  dialog.Setflags(0xFFu);
  dialog.SetSelDir("/elsewhere/datas");
  dialog.SetFilename("My_Database.dat");
  dialog.SetDialogTitle("Title");
  dialog.SetFilterIndex(2);
  dialog.SetDefaultExt("dat");
  DialogRequest request = dialog.Prepare_Dialog(DialogRequest::Kind::Save);
  QCOMPARE(request.flags, 0x1Fu);  // the hook and template bits never pass
  QCOMPARE(dialog.flags(), 0xFFu);
  QCOMPARE(request.initialDir, GetAppPath());  // SelDir is not consulted
  QCOMPARE(request.fileName, std::string("My_Database.dat"));
  QCOMPARE(request.title, std::string("Title"));
  QCOMPARE(request.filterIndex, 2);
  QCOMPARE(request.defaultExt, std::string("dat"));
  QVERIFY(request.filters.empty());
  QVERIFY(request.kind == DialogRequest::Kind::Save);

  // Once InitDir is set, it becomes the request's starting folder, and SelDir keeps its own
  // separate value.
  dialog.SetInitDir(Folder());
  QCOMPARE(dialog.Prepare_Dialog(DialogRequest::Kind::Open).initialDir, Folder());
  QCOMPARE(dialog.SelDir(), std::string("/elsewhere/datas"));
}

// Each case runs for both Open and Save. A nullopt answer is a cancel. With CancelError set, a
// cancel leaves Filename empty; with it clear, the name given before the dialog survives. A
// confirmed answer gives the full path as Filename and only its last component, "A.DAT", as
// FileTitle.
void SaveDialogTest::CancelAndConfirm() {
  const struct {
    const char* name;
    bool cancelError;
    std::optional<std::string> answer;
    std::string filename, fileTitle;
  } cases[] = {
      {"cancel, CancelError set", true, std::nullopt, "", ""},
      {"cancel, CancelError clear", false, std::nullopt, "My_Database.dat", ""},
      {"confirmed", true, "/some/dir/A.DAT", "/some/dir/A.DAT", "A.DAT"},
  };
  for (const auto& c : cases) {
    for (const bool save : {false, true}) {
      ScriptedFileDialog dialog;
      dialog.SetCancelError(c.cancelError);
      dialog.SetFilename("My_Database.dat");
      dialog.answers.push_back(c.answer);
      // The conditional expression is used as a statement only to pick which of the two Show calls
      // runs.
      save ? dialog.ShowSave() : dialog.ShowOpen();
      QVERIFY2(dialog.Filename() == c.filename, c.name);
      QVERIFY2(dialog.FileTitle() == c.fileTitle, c.name);
      // Every Show records exactly one request, with the kind matching the call.
      QCOMPARE(dialog.requests.size(), std::size_t{1});
      QVERIFY(dialog.requests[0].kind == (save ? DialogRequest::Kind::Save : DialogRequest::Kind::Open));
    }
  }
}

// Drives a real QFileDialog. ModalScript calls the lambda when the modal window appears; the
// lambda records what the dialog was given, selects the file and accepts. kOfnFileMustExist must
// become ExistingFile mode, which is why the chosen file is created first.
void SaveDialogTest::RealDialogOpensInTheFolderWithTheFilter() {
  const std::string chosen = File("A.DAT");
  // ExistingFile mode accepts only a file that is really there.
  WriteBytes(chosen, "x");
  clsCDEx dialog;
  dialog.SetCancelError(true);
  dialog.SetDialogTitle("Import and merge a database ...");
  dialog.SetFilename("My_Database.dat");
  dialog.SetFilter(kDatFilter);
  dialog.SetInitDir(Folder());
  dialog.Setflags(kOfnFileMustExist);
  QString title, folder;
  QStringList filters;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  ModalScript script({[&](QWidget* window) {
    auto* fileDialog = qobject_cast<QFileDialog*>(window);
    QVERIFY(fileDialog);
    title = fileDialog->windowTitle();
    folder = fileDialog->directory().absolutePath();
    filters = fileDialog->nameFilters();
    mode = fileDialog->fileMode();
    // decodeName turns the native path bytes back into a QString for Qt.
    fileDialog->selectFile(QFile::decodeName(chosen.c_str()));
    // QFileDialog declares its accept override protected. Calling through QDialog reaches the
    // public slot, and virtual dispatch still runs QFileDialog's version.
    static_cast<QDialog*>(fileDialog)->accept();
  }});
  dialog.ShowOpen();
  // Seen counts the modal windows the script handled. 1 means the dialog was shown exactly once.
  QCOMPARE(script.Seen(), 1);
  QCOMPARE(title, u"Import and merge a database ..."_s);
  QCOMPARE(folder, dir_->path());
  // Qt's dialog shows each filter with its blanks simplified.
  QCOMPARE(filters, (QStringList{u"RomCenter database files (*.dat)"_s, u"Other files (*.*)"_s}));
  QCOMPARE(mode, QFileDialog::ExistingFile);
  // Filename holds the whole selected path, and FileTitle holds the name alone.
  QCOMPARE(dialog.Filename(), chosen);
  QCOMPARE(dialog.FileTitle(), std::string("A.DAT"));
}

// A description that carries its patterns in the filter string's form ("*.dat;*.xml") shows
// them once, in the dialog's form.
void SaveDialogTest::FilterCaptionsShowTheirPatternsOnce() {
  // The import filter's description already carries its patterns. The expected list proves they
  // are not shown a second time and that the semicolon form becomes the dialog's space-separated
  // form.
  clsCDEx dialog;
  dialog.SetCancelError(true);
  dialog.SetFilter(kImportFilter);
  dialog.SetInitDir(Folder());
  QStringList filters;
  ModalScript script({[&](QWidget* window) {
    auto* fileDialog = qobject_cast<QFileDialog*>(window);
    QVERIFY(fileDialog);
    filters = fileDialog->nameFilters();
    // Cancelling is enough here, since only the filters are under test.
    fileDialog->reject();
  }});
  dialog.ShowOpen();
  QCOMPARE(script.Seen(), 1);
  QCOMPARE(filters, (QStringList{u"RomCenter or Logiqx database files (*.dat *.xml)"_s, u"Other files (*.*)"_s}));
}

// A real save dialog, cancelled. It must open in save mode with Qt's own overwrite confirmation
// switched off, and it must propose the default name inside InitDir. A cancel with CancelError set
// leaves Filename empty.
void SaveDialogTest::RealSaveDialogCancelled() {
  clsCDEx dialog;
  dialog.SetCancelError(true);
  dialog.SetFilename("My_Database.dat");
  dialog.SetInitDir(Folder());
  bool confirmsOverwrite = true;
  QString proposed;
  ModalScript script({[&](QWidget* window) {
    auto* fileDialog = qobject_cast<QFileDialog*>(window);
    QVERIFY(fileDialog);
    QCOMPARE(fileDialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(fileDialog->nameFilters().size() <= 1);  // no choices of its own beyond "all files"
    confirmsOverwrite = !fileDialog->testOption(QFileDialog::DontConfirmOverwrite);
    // value(0) returns an empty QString when nothing is selected, instead of indexing past the
    // end.
    proposed = fileDialog->selectedFiles().value(0);
    fileDialog->reject();
  }});
  dialog.ShowSave();
  QCOMPARE(script.Seen(), 1);
  QVERIFY(!confirmsOverwrite);  // the commands ask their own question
  QCOMPARE(proposed, dir_->filePath(u"My_Database.dat"_s));
  QCOMPARE(dialog.Filename(), std::string());
}

// Called once without a "datas" subfolder, PrepareDatDialog opens in the folder itself, although
// SelDir already names "datas". After mkdir, the same call opens in "datas". Each call also sets
// CancelError, the default file name, the DAT filter and the save title.
void SaveDialogTest::DatCommandsOpenInDatasWhenItExists() {
  ScriptedFileDialog dialog;
  PrepareDatDialog(dialog, kSaveDialogTitle, nullptr, PlacesBeside(Folder()));
  QCOMPARE(dialog.InitDir(), Folder());
  QCOMPARE(dialog.SelDir(), File("datas"));
  QVERIFY(QDir(dir_->path()).mkdir(u"datas"_s));
  PrepareDatDialog(dialog, kSaveDialogTitle, nullptr, PlacesBeside(Folder()));
  QCOMPARE(dialog.InitDir(), File("datas"));
  QVERIFY(dialog.CancelError());
  QCOMPARE(dialog.Filename(), std::string("My_Database.dat"));
  QCOMPARE(dialog.Filter(), std::string(kDatFilter));
  QCOMPARE(dialog.DialogTitle(), std::string("Save your database as ..."));
}

// Checks the defaults of a fresh dialog. Credit boxes are checked by index for text and enabled
// state. Boxes 1 and 3 are only required to be non-empty. Box 6 must be multi-line, and boxes 7
// and 8 are fixed and disabled. The date box must match TodayShortDate() at the time of
// construction.
void SaveDialogTest::OpensWithItsDefaults() {
  const WorkingDatabase db;
  Save_Datas dialog(db, {.places = PlacesBeside(Folder())});
  QCOMPARE(dialog.objectName(), u"Save_Datas"_s);
  QCOMPARE(dialog.windowTitle(), u"Save your database under RomCenter v2.5 release."_s);
  QCOMPARE(Child<QLabel>(&dialog, u"Banner"_s)->text(), u"RomCenter v2.50 ZX81 - Database."_s);
  QCOMPARE(Child<QGroupBox>(&dialog, u"Frame1"_s)->title(), u"CREDIT"_s);
  QCOMPARE(Child<QGroupBox>(&dialog, u"Frame2"_s)->title(), u"DAT."_s);
  QCOMPARE(Child<QGroupBox>(&dialog, u"Frame3"_s)->title(), u"EMULATOR"_s);

  const struct {
    int index;
    QString text;
    bool enabled;
  } boxes[] = {
      {0, u"My Database"_s, true},
      {2, u"Name of my home page."_s, true},
      {4, u"1"_s, true},
      {5, QString::fromStdString(TodayShortDate()), true},
      {6, u"Please report any errors to me."_s, true},
      {7, u"2.50"_s, false},
      {8, u"arcade.dll"_s, false},
      {9, QString(), true},
  };
  for (const auto& box : boxes) {
    QCOMPARE(CreditText(&dialog, box.index), box.text);
    QCOMPARE(Credit(&dialog, box.index)->isEnabled(), box.enabled);
  }
  QVERIFY(!CreditText(&dialog, 1).isEmpty());
  QVERIFY(!CreditText(&dialog, 3).isEmpty());
  QVERIFY(qobject_cast<QPlainTextEdit*>(Credit(&dialog, 6)));

  auto* emulators = Child<QComboBox>(&dialog, u"Emulators"_s);
  // Nine entries, with the last one (index 8) preselected. The box is editable so a name that is
  // not in the list can be typed, as SavesANewFile does.
  QCOMPARE(emulators->count(), 9);
  QCOMPARE(emulators->itemText(0), u"Eigthy-One 43c"_s);
  QCOMPARE(emulators->itemText(3), u"No$Cash Z80 - Zx81 Emulator"_s);
  QCOMPARE(emulators->currentIndex(), 8);
  QCOMPARE(emulators->currentText(), u"All ZX81/TS1000/TK85 Emulators"_s);
  QVERIFY(emulators->isEditable());

  auto* noTag = Child<QCheckBox>(&dialog, u"No_TAG"_s);
  QCOMPARE(noTag->text(), u"Please don't tag my database with \"Created With Brannoc ...\" !"_s);
  QVERIFY(!noTag->isChecked());
  QCOMPARE(Child<QLabel>(&dialog, u"comment"_s)->text(), u"Comment:\r\n"_s);

  auto* getIni = Child<QPushButton>(&dialog, u"Get_Ini"_s);
  QCOMPARE(getIni->text(), u"Retrive the last config."_s);
  QCOMPARE(getIni->toolTip(), u"Stored in the \"Datainfos.ini\" file."_s);
  // Get_Ini is enabled only when a settings file exists when the dialog opens; the fresh temporary
  // folder has none.
  QVERIFY(!getIni->isEnabled());  // first use: no settings file yet
  QCOMPARE(Child<QPushButton>(&dialog, u"Ok"_s)->text(), u"Save the DAT file."_s);
  QCOMPARE(Child<QPushButton>(&dialog, u"Exit"_s)->text(), u"Exit..."_s);

  const QStringList captions = {u"Author:"_s, u"Email:"_s, u"Home Page:"_s, u"URL:"_s, u"Version:"_s,
                                u"Date:"_s,   u"Comment:"_s, u"Plug-in:"_s, u"Split=0"_s, u"Merge=0"_s,
                                u"Refname:"_s};
  QStringList labels;
  // Collects every label's text, so each caption can be checked by content rather than by object
  // name. "Version:" has to appear three times.
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  for (const QString& caption : captions) QVERIFY2(labels.contains(caption), qPrintable(caption));
  QCOMPARE(labels.count(u"Version:"_s), 3);
  // Each direct child must lie wholly inside the dialog's rectangle, so nothing is laid out beyond
  // its edge.
  for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
  }
}

// A full save to a new file through the scripted seams. One dialog request is recorded, owned by
// the save dialog. No question is asked, because the target does not exist. The output must equal
// WriteDatFile's bytes for the same credits, and the settings file beside the folder must be
// written, which enables Get_Ini.
void SaveDialogTest::SavesANewFile() {
  const WorkingDatabase db = SmallCatalogue();
  ScriptedFileDialog files;
  RecordingPrompt prompt;
  const std::string target = File("catalogue.dat");
  files.answers = {target};
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  SetCredit(&dialog, 0, u"Jo Bloggs"_s);
  SetCredit(&dialog, 6, u"First line\nsecond line"_s);
  SetCredit(&dialog, 9, u"1.2"_s);
  Child<QComboBox>(&dialog, u"Emulators"_s)->setCurrentText(u"My own emulator"_s);
  Child<QCheckBox>(&dialog, u"No_TAG"_s)->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);

  QCOMPARE(files.requests.size(), std::size_t{1});
  const DialogRequest& request = files.requests[0];
  QVERIFY(request.kind == DialogRequest::Kind::Save);
  QCOMPARE(request.title, std::string("Save your database as ..."));
  QCOMPARE(request.fileName, std::string("My_Database.dat"));
  QCOMPARE(request.filters.size(), std::size_t{2});
  QCOMPARE(request.initialDir, Folder());
  // The save dialog is opened with no flags at all.
  QCOMPARE(request.flags, 0u);
  QCOMPARE(request.owner, static_cast<QWidget*>(&dialog));
  QVERIFY(prompt.told.empty() && prompt.asked.empty());

  const DatCredits credits = dialog.Credits();
  QCOMPARE(credits.author, std::string("Jo Bloggs"));
  QCOMPARE(credits.comment, std::string("First line\nsecond line"));
  QCOMPARE(credits.emulatorName, std::string("My own emulator"));
  QCOMPARE(credits.emulatorVersion, std::string("1.2"));
  QVERIFY(credits.noTag);
  QCOMPARE(ReadBytes(target), ExpectedDat(*dir_, credits, db));
  const QByteArray dat = ReadBytes(target);
  QVERIFY(dat.contains("author=Jo Bloggs\r\n"));
  // The comment's "\n" is written as "\r\n", and the [DAT] section follows straight after it.
  QVERIFY(dat.contains("comment=First line\r\nsecond line\r\n[DAT]\r\n"));
  // The emulator line joins the combo box's text and box 9 with one space.
  QVERIFY(dat.contains("version=My own emulator 1.2\r\n"));
  QVERIFY(dat.endsWith("\xAC" "NOBASIC\xAC" "NOBASIC (1Kb)\xAC" "NOBASIC\xAC" "NOBASIC (1Kb)\xAC" "NOBASIC.P\xAC"
                       "00000001\xAC" "99\xAC\xAC\xAC\r\n"));

  const QByteArray settings = ReadBytes(File("Datainfos.ini"));
  QVERIFY(settings.startsWith("[CREDITS]\r\nauthor=Jo Bloggs\r\n"));
  // refname comes from the combo box, and version from box 8, not from box 9.
  QVERIFY(settings.contains("[EMULATOR]\r\nrefname=My own emulator\r\nversion=arcade.dll\r\n"));
  // A checked No_TAG box is kept as "brannoc= True" at the end of the file.
  QVERIFY(settings.endsWith("[TAG]\r\nbrannoc= True\r\n"));
  QVERIFY(Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
}

// answers are given to the overwrite question in turn. fileDialogs is how many save dialogs open,
// and overwritten says whether the old file is replaced. In the second row, Cancel leads to a
// second dialog that is itself cancelled, so the question is asked only once.
void SaveDialogTest::OverwriteQuestion_data() {
  QTest::addColumn<QList<bool>>("answers");  // to the overwrite question, in turn
  QTest::addColumn<int>("fileDialogs");
  QTest::addColumn<bool>("overwritten");
  QTest::newRow("OK overwrites") << QList<bool>{true} << 1 << true;
  QTest::newRow("Cancel asks for a name again, then cancelled") << QList<bool>{false} << 2 << false;
  QTest::newRow("Cancel, then OK") << QList<bool>{false, true} << 2 << true;
}

void SaveDialogTest::OverwriteQuestion() {
  QFETCH(QList<bool>, answers);
  QFETCH(int, fileDialogs);
  QFETCH(bool, overwritten);
  const WorkingDatabase db = SmallCatalogue();
  const std::string target = File("old.dat");
  WriteBytes(target, "old contents");
  ScriptedFileDialog files;
  // The second dialog gives the same name again, unless the user cancels it.
  files.answers = {target, overwritten ? std::optional<std::string>(target) : std::nullopt};
  RecordingPrompt prompt;
  prompt.confirmAnswers.assign(answers.begin(), answers.end());
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);

  QCOMPARE(static_cast<int>(files.requests.size()), fileDialogs);
  const RecordingPrompt::Message question{"This exist...", " This file already exist.\r\nDo you want overwrite it ?",
                                          MessageIcon::None};
  // One identical question is asked per answer: 1, 1 and 2 times across the rows.
  QCOMPARE(prompt.asked, std::vector<RecordingPrompt::Message>(answers.size(), question));
  QVERIFY(prompt.told.empty());
  // Credits() is read after the save, and the file written must match it; an untouched target
  // keeps its old bytes.
  QCOMPARE(ReadBytes(target), overwritten ? ExpectedDat(*dir_, dialog.Credits(), db) : QByteArray("old contents"));
  // The settings file is written only when the DAT is written, and Get_Ini follows it.
  QCOMPARE(FileExists(File("Datainfos.ini")), overwritten);
  QCOMPARE(Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled(), overwritten);
}

// The overwrite question is answered OK both times. The save must still refuse and show the
// protected-file error, then open a second dialog, which is cancelled. The hidden case has mode
// 0644 and is writable, so only its leading dot makes it protected.
void SaveDialogTest::ProtectedTargetIsToldAndChosenAgain() {
  const WorkingDatabase db = SmallCatalogue();
  const struct {
    const char* name;
    const char* file;
    mode_t mode;
  } cases[] = {{"read-only", "locked.dat", 0444}, {"hidden", ".hidden.dat", 0644}};
  for (const auto& c : cases) {
    const std::string target = File(c.file);
    WriteBytes(target, "kept");
    QCOMPARE(::chmod(target.c_str(), c.mode), 0);
    ScriptedFileDialog files;
    files.answers = {target, std::nullopt};
    RecordingPrompt prompt;
    prompt.confirmAnswers = {true};
    Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
    QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);

    // Two requests: the first name, and the one asked for after the refusal.
    QVERIFY2(files.requests.size() == 2, c.name);  // asked for a name again
    QVERIFY2(prompt.asked.size() == 1, c.name);   // first the overwrite question
    const RecordingPrompt::Message refused{
        "File error:", "This datafile is a protected file (Read only or hiden...)\r\nPlease modify its attribute.",
        MessageIcon::Error};
    QVERIFY2(prompt.told == std::vector<RecordingPrompt::Message>{refused}, c.name);
    QCOMPARE(ReadBytes(target), QByteArray("kept"));
    QVERIFY2(!FileExists(File("Datainfos.ini")), c.name);
    QVERIFY(!Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
    // Gives the file back its writable mode before the next case.
    QCOMPARE(::chmod(target.c_str(), 0644), 0);
  }
}

// A read-only settings file that exists at opening enables Get_Ini. Saving then writes the DAT
// without any message and leaves the settings file's bytes as they were.
void SaveDialogTest::ProtectedSettingsFileIsKept() {
  const WorkingDatabase db = SmallCatalogue();
  const std::string settings = File("Datainfos.ini");
  WriteBytes(settings, "[CREDITS]\r\nauthor=Old\r\n");
  QCOMPARE(::chmod(settings.c_str(), 0444), 0);
  ScriptedFileDialog files;
  files.answers = {File("new.dat")};
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  QVERIFY(Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  QVERIFY(prompt.told.empty());
  QCOMPARE(ReadBytes(settings), QByteArray("[CREDITS]\r\nauthor=Old\r\n"));
  QCOMPARE(ReadBytes(File("new.dat")), ExpectedDat(*dir_, dialog.Credits(), db));
  QCOMPARE(::chmod(settings.c_str(), 0644), 0);
}

// The target lies in a folder that does not exist. The failure is told once, as the path, "\r\n"
// and the system's error text, with no second dialog. A second click with a good path then saves
// without telling anything more.
void SaveDialogTest::WriteFailureIsToldAndTheDialogStaysUsable() {
  const WorkingDatabase db = SmallCatalogue();
  const std::string unwritable = File("no such folder/out.dat");
  const std::string good = File("out.dat");
  ScriptedFileDialog files;
  files.answers = {unwritable};
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  // Shown, so that isVisible() afterwards shows whether the dialog stayed open.
  dialog.show();
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  QCOMPARE(files.requests.size(), std::size_t{1});  // no second dialog after a failure
  QCOMPARE(prompt.told.size(), std::size_t{1});
  QCOMPARE(prompt.told[0].title, std::string("File error:"));
  QCOMPARE(prompt.told[0].text, unwritable + "\r\nNo such file or directory");
  QCOMPARE(prompt.told[0].icon, MessageIcon::Error);
  QVERIFY(dialog.isVisible());

  files.answers = {good};
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  QCOMPARE(prompt.told.size(), std::size_t{1});
  QCOMPARE(ReadBytes(good), ExpectedDat(*dir_, dialog.Credits(), db));
  QVERIFY(dialog.isVisible());  // it stays open after saving
}

// Each case writes a settings file that differs only in its TAG line. No_TAG starts opposite to
// the expected result, so the recall has to change it. "True" is matched without regard to case,
// and "False" or a missing line both mean unchecked.
void SaveDialogTest::RecallFromTheSettingsFile() {
  const WorkingDatabase db;
  const struct {
    const char* name;
    QByteArray tag;
    bool noTag;
  } cases[] = {{"True", "brannoc= True", true},
               {"lower case", "brannoc= true", true},
               {"False", "brannoc= False", false},
               {"none", "", false}};
  for (const auto& c : cases) {
    // The byte 0x80 must come back as U+20AC, as in Windows-1252. The comment's second line stands
    // on its own line in the file, so only "First line" is recalled.
    WriteBytes(File("Datainfos.ini"), "[CREDITS]\r\nauthor=Ann \x80uro\r\nemail=ann@example.net\r\nHomePage=Ann's page\r\n"
                                      "url=https://ann.example.net/\r\nversion=7\r\ndate=01/02/2003\r\n"
                                      "comment=First line\r\nsecond line\r\n[EMULATOR]\r\nrefname=Z81 Emulator\r\n"
                                      "version=custom.dll\r\n[TAG]\r\n" + c.tag + "\r\n");
    RecordingPrompt prompt;
    Save_Datas dialog(db, {.prompt = &prompt, .places = PlacesBeside(Folder())});
    auto* getIni = Child<QPushButton>(&dialog, u"Get_Ini"_s);
    QVERIFY2(getIni->isEnabled(), c.name);
    // The file has no value for box 9, so what was typed there must survive the recall.
    SetCredit(&dialog, 9, u"typed version"_s);
    Child<QCheckBox>(&dialog, u"No_TAG"_s)->setChecked(!c.noTag);
    QTest::mouseClick(getIni, Qt::LeftButton);

    QVERIFY2(prompt.told.empty(), c.name);
    const QString expected[] = {u"Ann \u20ACuro"_s, u"ann@example.net"_s, u"Ann's page"_s, u"https://ann.example.net/"_s,
                                u"7"_s,             u"01/02/2003"_s,      u"First line"_s};
    // Boxes 0 to 6 take the seven CREDITS values in order.
    for (int i = 0; i < 7; ++i) QCOMPARE(CreditText(&dialog, i), expected[i]);
    QCOMPARE(Child<QComboBox>(&dialog, u"Emulators"_s)->currentText(), u"Z81 Emulator"_s);
    QCOMPARE(CreditText(&dialog, 8), u"custom.dll"_s);
    QCOMPARE(CreditText(&dialog, 9), u"typed version"_s);  // not remembered, kept
    QCOMPARE(Child<QCheckBox>(&dialog, u"No_TAG"_s)->isChecked(), c.noTag);
  }
}

// The settings file exists when the dialog opens, so Get_Ini is enabled, and is then removed. The
// recall reports the missing file once for each of its ten reads. It empties boxes 0 to 8 except
// box 7, which holds the fixed version, and it clears the combo box and No_TAG.
void SaveDialogTest::RecallWithoutTheSettingsFileEmptiesTheBoxes() {
  // Enabled at opening, then removed behind the dialog's back: each read tells it.
  const std::string settings = File("Datainfos.ini");
  WriteBytes(settings, "[CREDITS]\r\n");
  const WorkingDatabase db;
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.prompt = &prompt, .places = PlacesBeside(Folder())});
  QVERIFY(QFile::remove(QFile::decodeName(settings.c_str())));
  Child<QCheckBox>(&dialog, u"No_TAG"_s)->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Get_Ini"_s), Qt::LeftButton);
  const RecordingPrompt::Message missing{"File Not Found", settings + " not found.", MessageIcon::Error};
  QCOMPARE(prompt.told, std::vector<RecordingPrompt::Message>(10, missing));
  for (int i = 0; i <= 8; ++i) {
    if (i != 7) QCOMPARE(CreditText(&dialog, i), QString());
  }
  QCOMPARE(Child<QComboBox>(&dialog, u"Emulators"_s)->currentText(), QString());
  QVERIFY(!Child<QCheckBox>(&dialog, u"No_TAG"_s)->isChecked());
}

// RunSaveDialog shows the dialog modally twice. The first time it is closed by Escape in a credit
// box, the second time by Exit. Neither way opens a file dialog or writes anything, and
// Unexpected() of 0 means no other modal window appeared.
void SaveDialogTest::EscapeLeaves() {
  const WorkingDatabase db = SmallCatalogue();
  ScriptedFileDialog files;
  RecordingPrompt prompt;
  int shown = 0;
  ModalScript script({[&](QWidget* window) {
                        QVERIFY(qobject_cast<Save_Datas*>(window));
                        ++shown;
                        QTest::keyClick(Credit(window, 0), Qt::Key_Escape);
                      },
                      [&](QWidget* window) {
                        ++shown;
                        QTest::mouseClick(Child<QPushButton>(window, u"Exit"_s), Qt::LeftButton);
                      }});
  RunSaveDialog(nullptr, db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  RunSaveDialog(nullptr, db, {.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())});
  QCOMPARE(shown, 2);
  QCOMPARE(script.Unexpected(), 0);
  QVERIFY(files.requests.empty());
  QVERIFY(QDir(dir_->path()).isEmpty());
}

// A regular file stands where the settings file's folder would go, so creating that folder fails
// with ENOTDIR. The error is told once, the DAT is still written in full, and Get_Ini stays
// disabled.
void SaveDialogTest::SettingsFileThatCannotBeWrittenIsTold() {
  const WorkingDatabase db = SmallCatalogue();
  // A file stands where the settings file's folder should be made.
  WriteBytes(File("config"), "not a folder");
  ProgramPlaces places = PlacesBeside(Folder());
  places.settingsFile = File("config/Datainfos.ini");
  ScriptedFileDialog files;
  files.answers = {File("out.dat")};
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = places});
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  const RecordingPrompt::Message told{"File error:", places.settingsFile + "\r\n" + std::strerror(ENOTDIR),
                                      MessageIcon::Error};
  QCOMPARE(prompt.told, std::vector<RecordingPrompt::Message>{told});
  QCOMPARE(ReadBytes(File("out.dat")), ExpectedDat(*dir_, dialog.Credits(), db));
  // Nothing was kept, so there is nothing to recall.
  QVERIFY(!Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
}

// With installed places, the settings file is created under its own new folders, and nothing is
// written beside the temporary folder. The first save opens in the fallback folder because "datas"
// is missing; after mkpath creates it, the second save opens there.
void SaveDialogTest::InstalledPlacesKeepSettingsAndDialogsInTheUsersFolders() {
  const WorkingDatabase db = SmallCatalogue();
  ProgramPlaces places;
  places.installed = true;
  places.settingsFile = File("config/brannoc/Datainfos.ini");  // the folder does not exist yet
  places.datasFolder = File("data/brannoc/datas");
  places.fallbackFolder = File("home");
  QVERIFY(QDir(dir_->path()).mkpath(u"home"_s));
  ScriptedFileDialog files;
  files.answers = {File("home/one.dat"), File("home/two.dat")};
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.fileDialog = &files, .prompt = &prompt, .places = places});
  QVERIFY(!Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  QVERIFY(prompt.told.empty());
  QVERIFY(ReadBytes(places.settingsFile).startsWith("[CREDITS]\r\n"));
  QVERIFY(Child<QPushButton>(&dialog, u"Get_Ini"_s)->isEnabled());
  QVERIFY(!FileExists(File("Datainfos.ini")));
  // The dialog opens in "datas" once it exists, else in the fallback folder.
  QVERIFY(QDir(dir_->path()).mkpath(u"data/brannoc/datas"_s));
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);
  QCOMPARE(files.requests.size(), std::size_t{2});
  QCOMPARE(files.requests[0].initialDir, places.fallbackFolder);
  QCOMPARE(files.requests[1].initialDir, places.datasFolder);
  QCOMPARE(dialog.SettingsPath(), places.settingsFile);
}

// Both recalled values are wider than their boxes. The cursor must sit at 0 so the start of each
// text is what the box shows. The window is shown and exposed first so that the widths are real.
void SaveDialogTest::LongCreditsShowTheirStart() {
  WriteBytes(File("Datainfos.ini"), "[CREDITS]\r\nauthor=An author whose name is far longer than the box that shows it\r\n"
                                    "url=https://www.example.org/a/very/long/path/to/the/page/of/the/catalogue.html\r\n");
  const WorkingDatabase db;
  RecordingPrompt prompt;
  Save_Datas dialog(db, {.prompt = &prompt, .places = PlacesBeside(Folder())});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Get_Ini"_s), Qt::LeftButton);
  for (const int index : {0, 3}) {
    auto* box = qobject_cast<QLineEdit*>(Credit(&dialog, index));
    QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) > box->width());
    QCOMPARE(box->cursorPosition(), 0);
  }
}

// The write goes through the seam that shows the waiting panel, with its progress, after the
// overwrite question; what the save has to tell comes once the seam has ended.
void SaveDialogTest::LongWriteRunsThroughItsSeamAndTellsAfterIt() {
  WorkingDatabase db;
  // 20000 rows, enough for the write to report progress more than once.
  for (int i = 0; i < 20000; ++i) db.AppendItem("R" + std::to_string(i) + ".P");
  db.SetField(7, kComments, "one \u00AC two");  // written with a substitute: told
  ScriptedFileDialog files;
  RecordingPrompt prompt;
  const std::string target = File("catalogue.dat");
  WriteBytes(target, "old");
  files.answers = {target};
  prompt.confirmAnswers = {true};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<int> barShows;  // the dialog's own bar at each step: its value, -1 hidden
  std::size_t questionsBefore = 0;
  std::size_t toldInside = 0;
  // runLongWrite replaces the seam that runs the write. It receives the write function and has to
  // call it, passing a callback that records each (done, total) pair and the bar's state at that
  // moment.
  SaveDialogSeams seams{.fileDialog = &files, .prompt = &prompt, .places = PlacesBeside(Folder())};
  // Set only after construction, because the seams go into the constructor. The lambda runs on the
  // click, after that assignment.
  Save_Datas* shown = nullptr;
  seams.runLongWrite = [&](const std::function<void(const WriteProgress&)>& write) {
    auto* bar = Child<QProgressBar>(shown, u"SaveProgress"_s);
    write([&](std::uint64_t done, std::uint64_t total) {
      // Counts the questions asked before the first progress report, which shows that the
      // overwrite question comes before the write starts.
      if (progress.empty()) questionsBefore = prompt.asked.size();
      progress.emplace_back(done, total);
      barShows.push_back(bar->isHidden() ? -1 : bar->value());
    });
    // Runs after write has returned but still inside the seam. The bar must already be hidden
    // here.
    barShows.push_back(bar->isHidden() ? -1 : bar->value());
    // Any message told before this point would have been told during the write.
    toldInside = prompt.told.size();
  };
  Save_Datas dialog(db, seams);
  shown = &dialog;
  QVERIFY(Child<QProgressBar>(&dialog, u"SaveProgress"_s)->isHidden());
  QTest::mouseClick(Child<QPushButton>(&dialog, u"Ok"_s), Qt::LeftButton);

  QCOMPARE(questionsBefore, std::size_t{1});  // the overwrite question, before any progress
  // Progress is reported at 16384 of 20000 and then at 20000 of 20000.
  QCOMPARE(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{16384, 20000}, {20000, 20000}}));
  // The bar showed each step's done value while writing and was hidden by the time the write
  // returned.
  QCOMPARE(barShows, (std::vector<int>{16384, 20000, -1}));
  QCOMPARE(toldInside, std::size_t{0});
  // The changed-values message is told exactly once, after the seam has ended.
  QCOMPARE(prompt.told.size(), std::size_t{1});
  QCOMPARE(prompt.told[0].title, std::string(kChangedValuesTitle));
  // The last row ends with its name followed by its empty fields.
  QVERIFY(ReadBytes(target).endsWith("R19999.P\xAC\xAC\xAC\xAC\xAC\r\n"));
}

QTEST_MAIN(SaveDialogTest)
#include "save_dialog_test.moc"

