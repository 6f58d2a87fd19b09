// Files -> "Export web catalogue...": the site of a scanned folder, the folder dialog's start
// and a failure told.

#include <QAction>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "core/collection/directory_scan.h"
#include "core/zx81/zx81_image_builder.h"
#include "dialog_test_doubles.h"
#include "gui/app_settings.h"
#include "gui/commands.h"
#include "gui/dialog_prompt.h"
#include "gui/export_web_command.h"
#include "gui/main_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::ModalScript;
using test_doubles::ReadBytes;
using test_doubles::RecordingPrompt;
using test_doubles::StdPath;
using test_doubles::WriteBytes;

namespace {

std::vector<std::uint8_t> ImageSaying(std::string_view text) {
  testing::PImage image;
  image.lines = {{10, testing::Concat({{0xF5, testing::kZxQuote}, testing::Zx(text), {testing::kZxQuote}})}};
  image.display = testing::FullDisplay({testing::Zx(text)});
  return image.Build();
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Answers the folder dialog with folder, after noting the folder it opened in.
ModalScript::Action ChooseFolder(const QString& folder, QString& openedIn) {
  return [folder, &openedIn](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    QVERIFY(dialog != nullptr);
    openedIn = dialog->directory().absolutePath();
    dialog->setDirectory(folder);
    dialog->selectFile(folder);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  };
}

}  // namespace

class ExportWebCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    UserSettings().remove(u"folders"_s);
    SetPromptOverride(&prompt_);
    prompt_.told.clear();
    window_ = std::make_unique<MainWindow>(PlacesBeside(StdPath(dir_.path())));
    WireCommands(*window_);
    // Three programs, one of them without a screen, in a folder of their own.
    QVERIFY(QDir(dir_.path()).mkpath(u"games"_s));
    WriteBytes(StdPath(dir_.filePath(u"games/ALPHA.P"_s)), Bytes(ImageSaying("ALPHA")));
    WriteBytes(StdPath(dir_.filePath(u"games/BETA.P"_s)), Bytes(ImageSaying("BETA")));
    std::vector<std::uint8_t> noScreen = ImageSaying("GAMMA");
    noScreen.resize(noScreen.size() - 20);
    WriteBytes(StdPath(dir_.filePath(u"games/GAMMA.P"_s)), Bytes(noScreen));
    window_->RunBulkChange([this] {
      std::vector<ScanWarning> warnings;
      std::string error;
      QVERIFY(ScanFolder(window_->Database(), StdPath(dir_.filePath(u"games"_s)), false, {}, warnings, error));
    });
    QCOMPARE(window_->Database().ItemCount(), 3);
  }
  void cleanup() {
    window_.reset();
    SetPromptOverride(nullptr);
  }

  // The menu entry writes the whole site into the chosen folder, which the next export
  // opens in.
  void writesTheSiteOfAScannedFolder() {
    QAction* entry = window_->findChild<QAction*>(u"Mnu_ExportHtml"_s);
    QVERIFY(entry && entry->isEnabled());
    const QString site = dir_.filePath(u"site"_s);
    QVERIFY(QDir().mkpath(site));
    QString firstStart, secondStart;
    {
      ModalScript script({ChooseFolder(site, firstStart)});
      entry->trigger();
      QCOMPARE(script.Seen(), 1);
    }
    QCOMPARE(firstStart, QDir::homePath());
    QVERIFY2(prompt_.told.empty(), prompt_.told.empty() ? "" : prompt_.told[0].text.c_str());
    const QByteArray index = ReadBytes(StdPath(site + u"/index.html"_s));
    for (const char* name : {"ALPHA.P", "BETA.P", "GAMMA.P"}) QVERIFY2(index.contains(name), name);
    QCOMPARE(QDir(site + u"/programs"_s).entryList(QDir::Files).size(), 3);
    // Two distinct screens and the placeholder of the program without one.
    QStringList screens = QDir(site + u"/screens"_s).entryList({u"*.png"_s}, QDir::Files);
    QCOMPARE(screens.size(), 3);
    QVERIFY(screens.contains(u"none.png"_s));

    ModalScript again({ChooseFolder(site, secondStart)});
    entry->trigger();
    QCOMPARE(again.Seen(), 1);
    QCOMPARE(secondStart, site);
  }

  // A folder the site cannot be written into: the reason is told, and the folder is not
  // remembered.
  void aFailureIsTold() {
    const QString site = dir_.filePath(u"blocked"_s);
    QVERIFY(QDir().mkpath(site));
    WriteBytes(StdPath(site + u"/programs"_s), "a file where the pages go");
    ExportWebHooks hooks;
    hooks.prompt = &prompt_;
    QStringList starts;
    hooks.chooseFolder = [&](QWidget*, const QString& start) {
      starts << start;
      return StdPath(site);
    };
    QCOMPARE(Mnu_ExportHtml_Click(nullptr, window_->Database(), hooks), ExportOutcome::Failed);
    QCOMPARE(prompt_.told.size(), std::size_t{1});
    QCOMPARE(prompt_.told[0].title, std::string("Disk error:"));
    QCOMPARE(prompt_.told[0].text, StdPath(site) + "/programs: not a folder");
    QVERIFY(prompt_.told[0].icon == MessageIcon::Error);
    QCOMPARE(Mnu_ExportHtml_Click(nullptr, window_->Database(), hooks), ExportOutcome::Failed);
    QCOMPARE(starts, (QStringList{QDir::homePath(), QDir::homePath()}));

    hooks.chooseFolder = [](QWidget*, const QString&) { return std::string(); };
    QCOMPARE(Mnu_ExportHtml_Click(nullptr, window_->Database(), hooks), ExportOutcome::Cancelled);
    QCOMPARE(prompt_.told.size(), std::size_t{2});
  }

 private:
  QTemporaryDir dir_;
  RecordingPrompt prompt_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(ExportWebCommandTest)
#include "export_web_command_test.moc"
