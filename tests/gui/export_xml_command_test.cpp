// "Export Logiqx XML...": credits, the save-file dialog, the overwrite question and the
// protected-target loop.

#include <sys/stat.h>

#include <QTemporaryDir>
#include <QtTest>

#include "core/dat/datainfos.h"
#include "core/dat/dat_import.h"
#include "core/zx81/paths.h"
#include "dialog_test_doubles.h"
#include "gui/app_settings.h"
#include "gui/export_xml_command.h"

using namespace brannoc;
using namespace brannoc::gui;
using test_doubles::ReadBytes;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;
using test_doubles::StdPath;
using test_doubles::WriteBytes;

namespace {

WorkingDatabase OneRow() {
  WorkingDatabase db;
  const int p = db.AppendItem("FROG.P");
  db.SetField(p, kZxName, "FROG");
  db.SetField(p, kLength, "16384");
  db.SetField(p, kCrc32Files, "0A1B2C3D");
  return db;
}

}  // namespace

class ExportXmlCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void ProposesAnXmlFileInDatas();
  void OpensInTheFolderOfTheLastExport();
  void CreditsAreTheSaveDialogsLastValuesOrItsDefaults();
  void OverwriteQuestionAndProtectedTargetShowTheDialogAgain();
  void TheWholeCreditsOfTheLastSaveWin();

 private:
  std::string Folder() const { return StdPath(dir_->path()); }
  std::string File(const char* name) const { return JoinPath(Folder(), name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void ExportXmlCommandTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  UserSettings().remove(QStringLiteral("folders"));
}

void ExportXmlCommandTest::ProposesAnXmlFileInDatas() {
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("datas")));
  ScriptedFileDialog files;
  RecordingPrompt prompt;
  const ExportXmlHooks hooks{&prompt, &files, PlacesBeside(Folder())};
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), hooks), ExportOutcome::Cancelled);
  QCOMPARE(files.requests.size(), std::size_t{1});
  const DialogRequest& request = files.requests[0];
  QVERIFY(request.kind == DialogRequest::Kind::Save);
  QCOMPARE(request.title, std::string("Export your database as Logiqx XML ..."));
  QCOMPARE(request.fileName, std::string("My_Database.xml"));
  QCOMPARE(request.initialDir, File("datas"));
  QCOMPARE(request.filters.size(), std::size_t{2});
  QCOMPARE(request.filters[0].second, std::string("*.xml"));
  QVERIFY(prompt.told.empty());
  QCOMPARE(QDir(QString::fromStdString(File("datas"))).entryList(QDir::Files).size(), 0);
}

// Once a file is exported, the next export opens in its folder, also when "datas" exists;
// a cancel or a failed export leaves the folder as it was.
void ExportXmlCommandTest::OpensInTheFolderOfTheLastExport() {
  QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("datas")));
  QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("out")));
  ScriptedFileDialog files;
  RecordingPrompt prompt;
  const ExportXmlHooks hooks{&prompt, &files, PlacesBeside(Folder())};
  files.answers = {std::nullopt, File("out/a.xml"), File("gone/b.xml"), std::nullopt};
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), hooks), ExportOutcome::Cancelled);
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), hooks), ExportOutcome::Exported);
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), hooks), ExportOutcome::Failed);
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), hooks), ExportOutcome::Cancelled);
  QCOMPARE(files.requests.size(), std::size_t{4});
  const std::string expected[] = {File("datas"), File("datas"), File("out"), File("out")};
  for (std::size_t i = 0; i < 4; ++i) QCOMPARE(files.requests[i].initialDir, expected[i]);
  QVERIFY(QFile::exists(QString::fromStdString(File("out/a.xml"))));
  QCOMPARE(prompt.told.size(), std::size_t{1});  // the failed export
}

void ExportXmlCommandTest::CreditsAreTheSaveDialogsLastValuesOrItsDefaults() {
  const std::string xml = File("out.xml");
  for (const bool remembered : {false, true}) {
    if (remembered) {
      DatCredits last = DefaultDatCredits();
      last.author = "Remembered Author";
      last.date = "1999-12-31";
      last.noTag = true;
      QVERIFY(WriteDatainfos(File(kDatainfosName), last).ok);
    }
    ScriptedFileDialog files;
    files.answers.push_back(xml);
    RecordingPrompt prompt;
    prompt.confirmAnswers.push_back(true);  // the second run overwrites the first file
    QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), {&prompt, &files, PlacesBeside(Folder())}), ExportOutcome::Exported);
    QVERIFY(prompt.told.empty());
    QCOMPARE(prompt.unexpected, 0);
    const QByteArray text = ReadBytes(xml);
    const DatCredits defaults = DefaultDatCredits();
    const std::string author = remembered ? "Remembered Author" : defaults.author;
    const std::string date = remembered ? "1999-12-31" : defaults.date;
    QVERIFY(text.contains(QByteArray::fromStdString("\t\t<author>" + author + "</author>\n")));
    QVERIFY(text.contains(QByteArray::fromStdString("\t\t<date>" + date + "</date>\n")));
    QCOMPARE(text.contains("Freely available on"), !remembered);
    QVERIFY(text.contains("<rom name=\"FROG.P\" size=\"16384\" crc=\"0a1b2c3d\"/>"));
  }
}

void ExportXmlCommandTest::OverwriteQuestionAndProtectedTargetShowTheDialogAgain() {
  const std::string kept = File("kept.xml");
  const std::string locked = File("locked.xml");
  const std::string fresh = File("fresh.xml");
  WriteBytes(kept, "old");
  WriteBytes(locked, "locked");
  ::chmod(locked.c_str(), 0444);

  ScriptedFileDialog files;
  files.answers = {kept, locked, fresh};
  RecordingPrompt prompt;
  prompt.confirmAnswers = {false, true};  // keep the first file; agree to overwrite the locked one
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), {&prompt, &files, PlacesBeside(Folder())}), ExportOutcome::Exported);
  QCOMPARE(files.requests.size(), std::size_t{3});
  QCOMPARE(prompt.asked.size(), std::size_t{2});
  QCOMPARE(prompt.asked[0].title, std::string("This exist..."));
  QCOMPARE(prompt.told.size(), std::size_t{1});
  QCOMPARE(prompt.told[0].title, std::string("File error:"));
  QCOMPARE(prompt.told[0].text,
           std::string("This datafile is a protected file (Read only or hiden...)\r\nPlease modify its attribute."));
  QCOMPARE(ReadBytes(kept), QByteArray("old"));
  QCOMPARE(ReadBytes(locked), QByteArray("locked"));
  QVERIFY(ReadBytes(fresh).startsWith("<?xml"));
  // No settings file is written by an export.
  QVERIFY(!FileExists(File(kDatainfosName)));
}

// The settings file keeps one line of the comment and no emulator version; the program's
// own settings keep the whole credits of the last save, and the export takes those.
void ExportXmlCommandTest::TheWholeCreditsOfTheLastSaveWin() {
  DatCredits inFile = DefaultDatCredits();
  inFile.author = "From The Settings File";
  QVERIFY(WriteDatainfos(File(kDatainfosName), inFile).ok);
  DatCredits saved = DefaultDatCredits();
  saved.author = "Saved Author";
  saved.comment = "First line\r\nSecond line";
  saved.emulatorName = "Pellam Classic";
  saved.emulatorVersion = "2.0b";
  RecordingPrompt prompt;
  RememberSavedCredits(saved, prompt);
  QVERIFY(prompt.told.empty());

  const std::string xml = File("whole.xml");
  ScriptedFileDialog files;
  files.answers.push_back(xml);
  QCOMPARE(Mnu_ExportXml_Click(nullptr, OneRow(), {&prompt, &files, PlacesBeside(Folder())}), ExportOutcome::Exported);
  UserSettings().remove(QStringLiteral("lastSave"));
  const QByteArray text = ReadBytes(xml);
  QVERIFY(text.contains("<author>Saved Author</author>"));
  QVERIFY2(text.contains("First line&#13;&#10;Second line"), text.constData());
  QVERIFY(text.contains("Emulator: Pellam Classic 2.0b"));
}

QTEST_MAIN(ExportXmlCommandTest)
#include "export_xml_command_test.moc"
