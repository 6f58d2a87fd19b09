// Where the program keeps its settings file, opens its DAT dialogs and starts its panes, in
// a folder the user may write (portable) and as an installed program.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "dialog_test_doubles.h"
#include "gui/directory_pane.h"
#include "gui/program_places.h"

using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::StdPath;

class ProgramPlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    for (const char* folder : {"app", "config", "data", "home", "work"}) QVERIFY(QDir(dir_->path()).mkdir(QString::fromLatin1(folder)));
  }
  void cleanup() {
    // A folder left read-only by a failed test must not stop its removal.
    ::chmod(Path("app").c_str(), 0755);
    dir_.reset();
  }

  void ChoiceInBothModes_data() {
    QTest::addColumn<int>("appMode");        // permission bits of the program's folder
    QTest::addColumn<bool>("desktopEntry");  // ../share/applications/brannoc.desktop beside it
    QTest::addColumn<bool>("documents");     // the user has a documents folder
    QTest::addColumn<bool>("installed");
    QTest::newRow("writable folder: portable") << 0755 << false << true << false;
    QTest::newRow("read-only folder: installed") << 0555 << false << true << true;
    QTest::newRow("read-only folder, no documents folder") << 0555 << false << false << true;
    // As the administrator may write every folder, an installation is told by its desktop entry.
    QTest::newRow("writable folder of an installation") << 0755 << true << false << true;
  }
  void ChoiceInBothModes() {
    QFETCH(int, appMode);
    QFETCH(bool, desktopEntry);
    QFETCH(bool, documents);
    QFETCH(bool, installed);
    // The program lies in <prefix>/bin, as an installation lays it out.
    QVERIFY(QDir(dir_->path()).mkpath(u"app/bin"_s));
    if (desktopEntry) {
      QVERIFY(QDir(dir_->path()).mkpath(u"app/share/applications"_s));
      QFile entry(dir_->filePath(u"app/share/applications/brannoc.desktop"_s));
      QVERIFY(entry.open(QIODevice::WriteOnly));
    }
    const std::string program = Path("app/bin");
    QCOMPARE(::chmod(program.c_str(), static_cast<mode_t>(appMode)), 0);
    if (documents) QVERIFY(QDir(dir_->path()).mkpath(u"home/Documents"_s));
    PlaceInputs inputs;
    inputs.programFolder = program;
    inputs.configFolder = Path("config/brannoc");
    inputs.dataFolder = Path("data/brannoc");
    inputs.documentsFolder = Path("home/Documents");
    inputs.homeFolder = Path("home");
    inputs.currentFolder = Path("work");

    const ProgramPlaces places = ChoosePlaces(inputs);
    ::chmod(program.c_str(), 0755);
    QCOMPARE(places.installed, installed);
    if (!installed) {
      QCOMPARE(places.settingsFile, program + "/Datainfos.ini");
      QCOMPARE(places.datasFolder, program + "/datas");
      QCOMPARE(places.fallbackFolder, program);
      QCOMPARE(places.startFolder, program);
      return;
    }
    QCOMPARE(places.settingsFile, Path("config/brannoc/Datainfos.ini"));
    QCOMPARE(places.datasFolder, Path("data/brannoc/datas"));
    QCOMPARE(places.fallbackFolder, documents ? Path("home/Documents") : Path("home"));
    QCOMPARE(places.startFolder, Path("work"));
    // The dialogs open in "datas" once it exists.
    QCOMPARE(DatDialogFolder(places), places.fallbackFolder);
    QVERIFY(QDir(dir_->path()).mkpath(u"data/brannoc/datas"_s));
    QCOMPARE(DatDialogFolder(places), places.datasFolder);
  }

  // Judged by the permission bits too: a read-only folder is read-only for the administrator.
  void FolderWritability() {
    QVERIFY(FolderWritableByUser(Path("app")));
    QCOMPARE(::chmod(Path("app").c_str(), 0555), 0);
    QVERIFY(!FolderWritableByUser(Path("app")));
    QVERIFY(!FolderWritableByUser(Path("missing")));
    QVERIFY(!FolderWritableByUser(""));
    QFile file(dir_->filePath(u"plain"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(!FolderWritableByUser(Path("plain")));
  }

  // The current folder keeps the path the user walked through a symbolic link.
  void CurrentFolderKeepsTheWalkedPath() {
    QVERIFY(QFile::link(dir_->filePath(u"work"_s), dir_->filePath(u"link"_s)));
    const QByteArray oldPwd = qgetenv("PWD");
    const QString oldDir = QDir::currentPath();
    const std::string link = Path("link");
    QVERIFY(QDir::setCurrent(dir_->filePath(u"link"_s)));
    qputenv("PWD", QByteArray::fromStdString(link));
    const std::string walked = CurrentFolder();
    qputenv("PWD", QByteArray::fromStdString(Path("home")));  // names another folder
    const std::string elsewhere = CurrentFolder();
    qunsetenv("PWD");
    const std::string unset = CurrentFolder();
    QDir::setCurrent(oldDir);
    qputenv("PWD", oldPwd);
    QCOMPARE(walked, link);
    const std::string physical = StdPath(QDir(dir_->filePath(u"work"_s)).canonicalPath());
    QCOMPARE(elsewhere, physical);
    QCOMPARE(unset, physical);
  }

  void WalkedPaths() {
    const struct {
      const char* path;
      const char* from;
      const char* walked;
    } cases[] = {
        {"/a/link", "/x", "/a/link"},   {"/a/link/..", "/x", "/a"}, {"/a/./b//", "/x", "/a/b"},
        {"sub", "/a/link", "/a/link/sub"}, {"..", "/a/link", "/a"},  {"/", "/x", "/"},
        {"/..", "/x", "/"},
    };
    for (const auto& c : cases) QVERIFY2(WalkedPath(c.path, c.from) == c.walked, c.path);
  }

 private:
  std::string Path(const char* name) const { return StdPath(dir_->filePath(QString::fromLatin1(name))); }

  std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(ProgramPlacesTest)
#include "program_places_test.moc"
