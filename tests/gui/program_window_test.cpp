// FrmProgram: the screen picture, the listing drawn with the ZX81's glyphs, the row's fields,
// copying the listing and saving the picture; the programs inside a tape or an archive; the
// window's place on the screen, its keys, and a row that goes from the list.

#include <QClipboard>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

#include "core/collection/directory_scan.h"
#include "core/program/listing_markup.h"
#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_encoder.h"
#include "core/tape_audio/tape_report.h"
#include "core/program/zx81_font.h"
#include "core/zx81/zx81_image_builder.h"
#include "dialog_test_doubles.h"
#include "core/database/row_origin.h"
#include "core/zx81/paths.h"
#include "gui/app_settings.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_prompt.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/program_window.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::Child;
using test_doubles::RecordingPrompt;
using test_doubles::ScriptedFileDialog;

namespace {

// A program with a full display: "HELLO" at the top left, an inverse A at the bottom right,
// and a REM line of 70 characters that the listing wraps.
std::vector<std::uint8_t> SampleImage() {
  testing::PImage image;
  image.lines = {{10, testing::Concat({{0xF5, testing::kZxQuote}, testing::Zx("HELLO"), {testing::kZxQuote}})},
                 {20, testing::Concat({{testing::kZxRem}, std::vector<std::uint8_t>(70, 0x08)})}};
  std::vector<std::vector<std::uint8_t>> rows(24);
  rows[0] = testing::Zx("HELLO");
  rows[23] = std::vector<std::uint8_t>(32, 0x00);
  rows[23][31] = 0xA6;
  image.display = testing::FullDisplay(rows);
  return image.Build();
}

void WriteSample(const QTemporaryDir& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
  test_doubles::WriteBytes(StdText(dir.filePath(QString::fromLatin1(name))),
                           QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

ProgramRow RowWith(std::optional<std::vector<std::uint8_t>> bytes, std::string reason = {}) {
  ProgramRow row;
  row.fields = {"hello.p", "HELLO", "1000", "0A0B0C0D", "01020304", "HELLO (1Kb)"};
  row.bytes = std::move(bytes);
  row.noBytesReason = std::move(reason);
  return row;
}

// The glyph of code at cell (row, column) of an image drawn at scale, ink black.
bool CellShows(const QImage& image, int row, int column, std::uint8_t code, int scale) {
  const ZX81Glyph glyph = GlyphOf(code);
  const int cell = kGlyphSize * scale;
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      const bool ink = ((glyph[static_cast<std::size_t>(y / scale)] >> (7 - x / scale)) & 1U) != 0;
      const QRgb pixel = image.pixel(column * cell + x, row * cell + y);
      if (pixel != (ink ? 0xFF000000U : 0xFFFFFFFFU)) return false;
    }
  }
  return true;
}

// A .P81 file: each program's name as the ZX81 writes it to tape, the last character in
// inverse video, then its memory image.
std::vector<std::uint8_t> P81File(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& programs) {
  std::vector<std::uint8_t> file;
  for (const auto& [name, image] : programs) {
    std::vector<std::uint8_t> codes = testing::Zx(name);
    codes.back() |= 0x80;
    file.insert(file.end(), codes.begin(), codes.end());
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

std::vector<std::uint8_t> StopImage() {
  testing::PImage image;
  image.lines = {{5, {0xE3}}};
  return image.Build();
}

// The main window, wired as the program starts it, with a row per file name in folder.
std::unique_ptr<MainWindow> WindowWithFiles(const QTemporaryDir& dir, const std::vector<const char*>& names) {
  auto window = std::make_unique<MainWindow>();
  WireCommands(*window);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  const OriginLink folder = FolderOrigin(StdText(dir.path()));
  window->RunBulkChange([&] {
    for (const char* name : names) {
      DatabaseItem item;
      item.fields[kDosName] = name;
      item.origin = FileOrigin(folder, name);
      window->Database().AppendItem(std::move(item));
    }
  });
  return window;
}

// "Look at this program..." on the row at position (from 1).
FrmProgram* LookAt(MainWindow& window, int position) {
  window.FileList().setCurrentIndex(window.Model().index(position - 1, kZxName));
  window.findChild<QAction*>(u"Pop_Look"_s)->trigger();
  return window.findChild<FrmProgram*>(u"FrmProgram"_s);
}

// The position (from 1) of the row named dosName; 0 for none.
int PositionOf(MainWindow& window, const std::string& dosName) {
  for (int position = 1; position <= window.Database().ItemCount(); ++position) {
    if (window.Database().Item(position).fields[kDosName] == dosName) return position;
  }
  return 0;
}

// A recording of the programs, as a ZX81 saves them, each under its name.
void WriteRecording(const std::string& path, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& programs) {
  std::vector<SoundProgramSource> sources;
  for (const auto& [name, image] : programs) sources.push_back({TapeNameCodes(name), image, name});
  std::vector<std::string> warnings;
  std::string error;
  QVERIFY2(WriteTapeSound(path, sources, warnings, error), error.c_str());
  QVERIFY(warnings.empty());
}

QStringList ColumnTexts(QTreeWidget* list, int column) {
  QStringList texts;
  for (int row = 0; row < list->topLevelItemCount(); ++row) texts << list->topLevelItem(row)->text(column);
  return texts;
}

}  // namespace

class ProgramWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void screenIsDrawnInWholePixels() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    window.ShowRow(RowWith(SampleImage()));
    const QImage& picture = window.Picture();
    QCOMPARE(picture.size(), QSize(256, 192));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 5; ++i) QVERIFY(CellShows(rgb, 0, i, testing::Zx("HELLO")[static_cast<std::size_t>(i)], 1));
    QVERIFY(CellShows(rgb, 23, 31, 0xA6, 1));
    QVERIFY(CellShows(rgb, 12, 12, 0x00, 1));

    // On screen every ZX81 pixel is a 2 x 2 square of exactly its colour: no blur.
    const QImage shown = Child<QLabel>(&window, u"Program_Screen"_s)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(512, 384));
    for (int y = 0; y < 384; ++y) {
      for (int x = 0; x < 512; ++x) {
        if (shown.pixel(x, y) != rgb.pixel(x / 2, y / 2)) QFAIL(qPrintable(u"pixel %1,%2"_s.arg(x).arg(y)));
      }
    }
    QCOMPARE(Child<QLabel>(&window, u"Program_Screen_Note"_s)->text(), QString());
  }

  void listingIsDrawnWithTheGlyphsAndWrapsAt32() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    window.ShowRow(RowWith(SampleImage()));
    std::string expected = "  10 PRINT \"HELLO\"\n  20 REM ";
    for (int i = 0; i < 70; ++i) expected += "\\##";
    QCOMPARE(window.ListingInEscapeForm(), expected + "\n");
    auto* view = Child<ListingView>(&window, u"Program_Listing"_s);
    // "  20 REM " and 70 grey blocks: 79 characters, three rows of 32.
    QCOMPARE(view->RowCount(), 1 + 3);
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage drawn = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(CellShows(drawn, 0, 2, 0x1D, 2));  // "1" of 10
    QVERIFY(CellShows(drawn, 0, 5, 0x35, 2));  // "P" of PRINT
    QVERIFY(CellShows(drawn, 1, 9, 0x08, 2));  // the first grey block after "  20 REM "
    QVERIFY(CellShows(drawn, 2, 0, 0x08, 2));  // the wrapped row goes on with the blocks
  }

  // Shown at its own size, whatever the screen, the listing has room for 32 characters a row.
  void listingShowsWholeRowsAtTheWindowsOwnSize() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    window.ShowRow(RowWith(SampleImage()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto* view = Child<ListingView>(&window, u"Program_Listing"_s);
    QVERIFY2(view->viewport()->width() >= 32 * kGlyphSize * 2, qPrintable(QString::number(view->viewport()->width())));
  }

  void rowsWithoutAProgramSaySo() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    const auto screenText = [&window] { return Child<QLabel>(&window, u"Program_Screen"_s)->text(); };
    const auto enabled = [&window](const QString& name) { return Child<QPushButton>(&window, name)->isEnabled(); };

    window.ShowRow(RowWith(std::nullopt, "This row was imported from a DAT file: it has no file."));
    QCOMPARE(screenText(), u"This row was imported from a DAT file: it has no file."_s);
    QVERIFY(window.Picture().isNull());
    QVERIFY(!enabled(u"Copy_Listing"_s));
    QVERIFY(!enabled(u"Save_Picture"_s));
    QCOMPARE(Child<QLabel>(&window, u"DOS_Name"_s)->text(), u"hello.p"_s);
    QCOMPARE(Child<QLabel>(&window, u"COMMENTS"_s)->text(), u"HELLO (1Kb)"_s);

    std::vector<std::uint8_t> notAnImage = SampleImage();
    testing::PImage::PutWord(notAnImage, 3, 0x4000);
    window.ShowRow(RowWith(notAnImage));
    QCOMPARE(screenText(), u"Not a ZX81 memory image: its D_FILE (0x4000) does not point between the program's "
                           u"start and the file's end."_s);
    QVERIFY(!enabled(u"Copy_Listing"_s));

    // A program whose file ends where the display file would begin: a listing, no screen.
    testing::PImage noDisplay;
    noDisplay.lines = {{10, {0xE3}}};
    noDisplay.display = {};
    std::vector<std::uint8_t> bytes = noDisplay.Build();
    bytes.pop_back();
    window.ShowRow(RowWith(bytes));
    QCOMPARE(screenText(), u"No screen: the file ends where the display file would begin."_s);
    QVERIFY(enabled(u"Copy_Listing"_s));
    QVERIFY(!enabled(u"Save_Picture"_s));
    QCOMPARE(window.ListingInEscapeForm(), std::string("  10 STOP \n"));

    // The same window follows to the next row.
    window.ShowRow(RowWith(SampleImage()));
    QVERIFY(!window.Picture().isNull());
    QVERIFY(enabled(u"Save_Picture"_s));
  }

  void collapsedDisplayIsSaidSo() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    testing::PImage image;
    image.lines = {{10, {0xE3}}};
    image.display = testing::CollapsedDisplay({testing::Zx("1K")});
    window.ShowRow(RowWith(image.Build()));
    QVERIFY(CellShows(window.Picture().convertToFormat(QImage::Format_RGB32), 0, 1, 0x30, 1));
    QCOMPARE(Child<QLabel>(&window, u"Program_Screen_Note"_s)->text(), u"A collapsed display, as a ZX81 with 1K keeps it."_s);
  }

  // Each markup beside "Copy listing" puts the core's text in that markup on the clipboard
  // (the sample's chequers in a REM line read differently in each); the choice is kept for
  // the next window.
  void copyListingPutsTheChosenMarkupOnTheClipboard() {
    RecordingPrompt prompt;
    const std::vector<std::uint8_t> image = SampleImage();
    const BasicListing listing = ListBasicProgram(image);
    const std::pair<ListingMarkup, QString> choices[] = {{ListingMarkup::kZxText2P, u"For ZXText2P"_s},
                                                         {ListingMarkup::kZmakebas, u"For zmakebas"_s},
                                                         {ListingMarkup::kScreen, u"As the screen shows it"_s}};
    QStringList copied;
    for (const auto& [markup, caption] : choices) {
      FrmProgram window(prompt);
      window.ShowRow(RowWith(image));
      auto* choice = Child<QComboBox>(&window, u"Listing_Markup"_s);
      QCOMPARE(choice->count(), 3);
      choice->setCurrentIndex(choice->findText(caption));
      QVERIFY2(choice->currentIndex() >= 0, qPrintable(caption));
      QGuiApplication::clipboard()->clear();
      QTest::mouseClick(Child<QPushButton>(&window, u"Copy_Listing"_s), Qt::LeftButton);
      copied << QGuiApplication::clipboard()->text();
      QCOMPARE(copied.back(), QText(ListingText(listing, markup)));
      FrmProgram next(prompt);
      QCOMPARE(Child<QComboBox>(&next, u"Listing_Markup"_s)->currentText(), caption);
    }
    FrmProgram shown(prompt);
    shown.ShowRow(RowWith(image));
    QCOMPARE(copied.back(), QText(shown.ListingInEscapeForm()));
    QCOMPARE(QSet<QString>(copied.begin(), copied.end()).size(), 3);
    QVERIFY(prompt.told.empty());
  }

  void savePictureWritesThePng() {
    QTemporaryDir dir;
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    auto dialog = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* script = dialog.get();
    window.SetFileDialog(std::move(dialog));
    window.ShowRow(RowWith(SampleImage()));
    const QString path = dir.filePath(u"screen.png"_s);
    script->answers = {StdText(path), std::nullopt, StdText(dir.filePath(u"missing/folder/x.png"_s))};

    auto* save = Child<QPushButton>(&window, u"Save_Picture"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(script->requests.size(), 1U);
    QCOMPARE(script->requests[0].fileName, std::string("hello.png"));
    QCOMPARE(script->requests[0].title, std::string("Save picture"));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), window.Picture().convertToFormat(QImage::Format_RGB32));

    // A cancel writes nothing; a failure is told and leaves no file.
    QVERIFY(QFile::remove(path));
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(!QFile::exists(path));
    QVERIFY(prompt.told.empty());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(prompt.told.size(), 1U);
    QCOMPARE(prompt.told[0].title, std::string("File error:"));
    QCOMPARE(prompt.told[0].icon, MessageIcon::Error);
  }

  // "Save picture..." opens in the user's pictures folder, never the program's own (which an
  // installed program may not write to), then in the folder of the last picture saved.
  void savePictureOpensInThePicturesFolderThenTheLastOne() {
    UserSettings().remove(u"folders"_s);
    QTemporaryDir dir;
    RecordingPrompt prompt;
    auto dialog = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* script = dialog.get();
    const auto folderOfRequest = [script](std::size_t i) { return QFile::decodeName(script->requests.at(i).initialDir.c_str()); };
    {
      FrmProgram window(prompt);
      window.SetFileDialog(std::move(dialog));
      window.ShowRow(RowWith(SampleImage()));
      auto* save = Child<QPushButton>(&window, u"Save_Picture"_s);
      script->answers = {std::nullopt, StdText(dir.filePath(u"a.png"_s)), std::nullopt,
                         StdText(dir.filePath(u"missing/folder/x.png"_s))};
      for (int i = 0; i < 4; ++i) QTest::mouseClick(save, Qt::LeftButton);
      QCOMPARE(prompt.told.size(), 1U);  // the failed save
      QCOMPARE(folderOfRequest(0), PicturesFolder());
      QVERIFY(folderOfRequest(0) != QFile::decodeName(GetAppPath().c_str()));
      QCOMPARE(folderOfRequest(1), PicturesFolder());  // a cancel changes nothing
      QCOMPARE(folderOfRequest(2), dir.path());
      QCOMPARE(folderOfRequest(3), dir.path());
    }
    // Kept in the program's settings: a new window starts there too; a failed save did
    // not move it.
    FrmProgram window(prompt);
    auto again = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* second = again.get();
    window.SetFileDialog(std::move(again));
    window.ShowRow(RowWith(SampleImage()));
    QTest::mouseClick(Child<QPushButton>(&window, u"Save_Picture"_s), Qt::LeftButton);
    QCOMPARE(QFile::decodeName(second->requests.at(0).initialDir.c_str()), dir.path());
  }

  // Double-clicking a row opens the window on it; the window follows the current row, says
  // when a row has no file, and "Look at this program..." shows it again.
  void lookOpensOnTheRowAndFollowsTheCurrentRow() {
    QTemporaryDir dir;
    WriteSample(dir, "hello.p", SampleImage());
    testing::PImage other;
    other.lines = {{5, {0xE3}}};
    WriteSample(dir, "other.p", other.Build());

    RecordingPrompt prompt;
    SetPromptOverride(&prompt);
    auto window = std::make_unique<MainWindow>();
    WireCommands(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const OriginLink folder = FolderOrigin(StdText(dir.path()));
    window->RunBulkChange([&] {
      for (const char* name : {"hello.p", "other.p"}) {
        DatabaseItem item;
        item.fields[kDosName] = name;
        item.origin = FileOrigin(folder, name);
        window->Database().AppendItem(std::move(item));
      }
      window->Database().AppendItem(std::string("imported.p"));
    });

    FileListView& list = window->FileList();
    // A double click, as the platform delivers it: a click, then the second press.
    const QPoint onFirstRow = list.visualRect(window->Model().index(0, kZxName)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onFirstRow);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onFirstRow);
    auto* frm = window->findChild<FrmProgram*>(u"FrmProgram"_s);
    QVERIFY(frm != nullptr);
    QVERIFY(frm->isVisible());
    QVERIFY(frm->isWindow());
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"hello.p"_s);
    QVERIFY(!frm->Picture().isNull());

    list.setCurrentIndex(window->Model().index(1, kZxName));
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"other.p"_s);
    QCOMPARE(frm->ListingInEscapeForm(), std::string("   5 STOP \n"));

    list.setCurrentIndex(window->Model().index(2, kZxName));
    QCOMPARE(Child<QLabel>(frm, u"Program_Screen"_s)->text(),
             u"The row was not read from a file: it was imported or typed in."_s);

    // Closed, it no longer follows; the popup entry opens it again on the current row.
    frm->close();
    list.setCurrentIndex(window->Model().index(0, kZxName));
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"imported.p"_s);
    auto* look = window->findChild<QAction*>(u"Pop_Look"_s);
    QVERIFY(look != nullptr);
    QCOMPARE(look->text(), u"Look at this program..."_s);
    look->trigger();
    QVERIFY(frm->isVisible());
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"hello.p"_s);
    QCOMPARE(window->findChildren<FrmProgram*>().size(), 1);
    window.reset();
    SetPromptOverride(nullptr);
    QVERIFY(prompt.told.empty());
  }

  // A tape row lists the programs inside it (their DOS name, ZX81 name, length and CRC-32),
  // never its own bytes as a memory image; a double-click or the button opens one, and
  // "Back to the container" returns to the list.
  void containerRowListsItsProgramsAndOpensThem() {
    QTemporaryDir dir;
    const std::vector<std::uint8_t> hello = SampleImage();
    const std::vector<std::uint8_t> stop = StopImage();
    WriteSample(dir, "two.p81", P81File({{"HELLO", hello}, {"OTHER", stop}}));
    RecordingPrompt prompt;
    SetPromptOverride(&prompt);
    auto window = WindowWithFiles(dir, {"two.p81"});
    QVERIFY(window);
    FrmProgram* frm = LookAt(*window, 1);
    QVERIFY(frm && frm->isVisible());
    auto* inner = Child<QTreeWidget>(frm, u"Program_Inner"_s);
    QVERIFY(inner->isVisible());
    QVERIFY(!Child<QLabel>(frm, u"Program_Screen"_s)->isVisible());
    QVERIFY(!Child<QLabel>(frm, u"Program_Screen"_s)->text().startsWith(u"Not a ZX81 memory image"_s));
    QCOMPARE(inner->headerItem()->text(0), u"DOS Name:"_s);
    QCOMPARE(inner->headerItem()->text(3), u"Crc32(Files):"_s);
    QCOMPARE(ColumnTexts(inner, 0), (QStringList{u"two.p81 (HELLO).p"_s, u"two.p81 (OTHER).p"_s}));
    QCOMPARE(ColumnTexts(inner, 2), (QStringList{QString::number(hello.size()), QString::number(stop.size())}));
    for (const QString& crc : ColumnTexts(inner, 3)) QVERIFY2(QRegularExpression(u"^[0-9A-F]{8}$"_s).match(crc).hasMatch(), qPrintable(crc));
    auto* back = Child<QPushButton>(frm, u"Back_To_Container"_s);
    QVERIFY(!back->isVisible());

    // A double-click on the second program shows it.
    const QPoint onSecond = inner->visualItemRect(inner->topLevelItem(1)).center();
    QTest::mouseClick(inner->viewport(), Qt::LeftButton, {}, onSecond);
    QTest::mouseDClick(inner->viewport(), Qt::LeftButton, {}, onSecond);
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"two.p81 (OTHER).p"_s);
    QCOMPARE(frm->ListingInEscapeForm(), std::string("   5 STOP \n"));
    QVERIFY(!inner->isVisible());
    QVERIFY(back->isVisible());

    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(inner->isVisible());
    QCOMPARE(inner->topLevelItemCount(), 2);
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"two.p81"_s);
    inner->setCurrentItem(inner->topLevelItem(0));
    QTest::mouseClick(Child<QPushButton>(frm, u"Open_Inner"_s), Qt::LeftButton);
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"two.p81 (HELLO).p"_s);
    QVERIFY(!frm->Picture().isNull());
    window.reset();
    SetPromptOverride(nullptr);
    QVERIFY(prompt.told.empty());
  }

  // The row shown goes with "Clear Database." or a deletion: the window shows nothing of it.
  // Deleting another row leaves it as it was.
  void windowForgetsARowThatGoes() {
    QTemporaryDir dir;
    WriteSample(dir, "hello.p", SampleImage());
    WriteSample(dir, "other.p", StopImage());
    RecordingPrompt prompt;
    SetPromptOverride(&prompt);
    auto window = WindowWithFiles(dir, {"hello.p", "other.p", "third.p"});
    QVERIFY(window);
    const auto shownName = [&] { return Child<QLabel>(window->findChild<FrmProgram*>(), u"DOS_Name"_s)->text(); };

    FrmProgram* frm = LookAt(*window, 2);
    QCOMPARE(shownName(), u"other.p"_s);
    // Backspace deletes the selected rows: first another row, then the one shown.
    FileListView& list = window->FileList();
    list.selectionModel()->select(window->Model().index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&list, Qt::Key_Backspace);
    QCOMPARE(window->Database().ItemCount(), 2);
    QCOMPARE(shownName(), u"other.p"_s);
    list.selectionModel()->select(window->Model().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&list, Qt::Key_Backspace);
    QCOMPARE(window->Database().ItemCount(), 1);
    QCOMPARE(shownName(), QString());
    QCOMPARE(Child<QLabel>(frm, u"Program_Screen"_s)->text(), u"The row is no longer in the list."_s);
    QVERIFY(frm->ListingInEscapeForm().empty());

    LookAt(*window, 1);
    QCOMPARE(shownName(), u"hello.p"_s);
    QVERIFY(!frm->Picture().isNull());
    window->findChild<QAction*>(u"Mnu_New_DB"_s)->trigger();
    QCOMPARE(window->Database().ItemCount(), 0);
    QCOMPARE(shownName(), QString());
    QVERIFY(frm->Picture().isNull());
    QVERIFY(!Child<QPushButton>(frm, u"Save_Picture"_s)->isEnabled());
    QCOMPARE(frm->windowTitle(), u"Look at this program"_s);
    window.reset();
    SetPromptOverride(nullptr);
    QVERIFY(prompt.told.empty());
  }

  // The window opens inside the screen's available part, and can be made as small as a
  // 1024 x 600 screen allows; the listing then goes under the picture, and what does not
  // fit scrolls.
  void windowFitsTheScreen() {
    QTemporaryDir dir;
    WriteSample(dir, "hello.p", SampleImage());
    RecordingPrompt prompt;
    SetPromptOverride(&prompt);
    auto window = WindowWithFiles(dir, {"hello.p"});
    QVERIFY(window);
    FrmProgram* frm = LookAt(*window, 1);
    QVERIFY(QTest::qWaitForWindowExposed(frm));
    const QRect room = frm->screen()->availableGeometry();
    QVERIFY2(room.contains(frm->frameGeometry()),
             qPrintable(u"%1,%2 %3x%4"_s.arg(frm->frameGeometry().x()).arg(frm->frameGeometry().y())
                            .arg(frm->frameGeometry().width()).arg(frm->frameGeometry().height())));
    QVERIFY(frm->minimumSizeHint().width() <= 640);
    QVERIFY(frm->minimumSizeHint().height() <= 400);
    auto* scroll = Child<QScrollArea>(frm, u"Program_Scroll"_s);
    const auto* picture = Child<QLabel>(frm, u"Program_Screen"_s);
    const auto* listing = Child<ListingView>(frm, u"Program_Listing"_s);
    const auto place = [frm](const QWidget* part) { return QRect(part->mapTo(frm, QPoint(0, 0)), part->size()); };
    frm->resize(1400, 800);
    QTRY_VERIFY(place(listing).left() > place(picture).right());  // side by side where there is room
    // Too narrow for both side by side: the listing goes under the picture, 32 characters
    // wide, and the window scrolls down to it.
    frm->resize(640, 400);
    QCOMPARE(frm->size(), QSize(640, 400));
    QTRY_VERIFY(place(listing).top() > place(picture).bottom());
    QVERIFY(listing->viewport()->width() >= 32 * kGlyphSize * 2);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    // Narrower still, it scrolls sideways too.
    frm->resize(420, 300);
    QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    // The buttons stay in view, outside the scrolled part.
    QVERIFY(frm->rect().contains(Child<QPushButton>(frm, u"Save_Picture"_s)->geometry()));
    window.reset();
    SetPromptOverride(nullptr);
  }

  // Up, Down, Page Up, Page Down, Home and End scroll the listing from wherever the focus
  // is in the window; Escape closes it.
  void keysScrollTheListingAndEscapeCloses() {
    testing::PImage image;
    for (int line = 1; line <= 100; ++line) image.lines.push_back({line, {0xE3}});
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    window.ShowRow(RowWith(image.Build()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = Child<ListingView>(&window, u"Program_Listing"_s)->verticalScrollBar();
    const int page = bar->pageStep();
    QVERIFY2(bar->maximum() > 2 * page, qPrintable(u"%1 %2"_s.arg(bar->maximum()).arg(page)));
    QWidget* focus = Child<QPushButton>(&window, u"Copy_Listing"_s);
    const struct {
      Qt::Key key;
      int expected;
    } steps[] = {{Qt::Key_Down, 1},           {Qt::Key_Down, 2},
                 {Qt::Key_PageDown, 2 + page}, {Qt::Key_Up, 1 + page},
                 {Qt::Key_End, bar->maximum()}, {Qt::Key_PageUp, bar->maximum() - page},
                 {Qt::Key_Home, 0},            {Qt::Key_Up, 0}};
    for (const auto& step : steps) {
      QTest::keyClick(focus, step.key);
      QCOMPARE(bar->value(), step.expected);
    }
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
  }

  // A program of a recording shows, under its listing, what the tape report says of it, once
  // the recording is decoded again off the window's thread; a loose file's row shows
  // nothing of the kind. Rows passed over while a recording is read never show.
  void recordingRowShowsItsTapeReport() {
    QTemporaryDir dir;
    const std::string wav = StdText(dir.filePath(u"side.wav"_s));
    WriteRecording(wav, {{"HELLO", SampleImage()}, {"STOP", StopImage()}, {"HELLO", SampleImage()}});
    if (QTest::currentTestFailed()) return;
    WriteSample(dir, "other.p", StopImage());
    RecordingPrompt prompt;
    SetPromptOverride(&prompt);
    auto window = std::make_unique<MainWindow>();
    WireCommands(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->RunBulkChange([&] {
      ScanOptions options;
      options.lookInside = true;
      std::vector<ScanWarning> warnings;
      std::string error;
      QVERIFY2(ScanFolder(window->Database(), StdText(dir.path()), true, options, warnings, error), error.c_str());
    });
    const int first = PositionOf(*window, "side.wav (HELLO).p");
    const int second = PositionOf(*window, "side.wav (HELLO #2).p");
    const int stop = PositionOf(*window, "side.wav (STOP).p");
    const int loose = PositionOf(*window, "other.p");
    QVERIFY(first > 0 && second > 0 && stop > 0 && loose > 0);

    // What the window is to show: the core's lines of each program, in words.
    const SoundTape tape = ReadTapeSound(wav);
    QCOMPARE(tape.programs.size(), 3U);
    const auto expected = [&tape](std::size_t index) {
      QStringList lines;
      for (const TapeReportLine& line : TapeProgramReportLines(tape, index)) lines << QText(TapeReportLineWords(line));
      return lines.join(u'\n');
    };
    const QString reading = u"Reading the recording..."_s;

    FrmProgram* frm = LookAt(*window, first);
    QVERIFY(frm);
    auto* report = Child<QPlainTextEdit>(frm, u"Tape_Report"_s);
    QVERIFY(report->isReadOnly());
    // The result comes through the event loop, so the window has not taken it yet.
    QCOMPARE(report->toPlainText(), reading);
    QCOMPARE(Child<QLabel>(frm, u"Program_Screen"_s)->text(), reading);
    QVERIFY(!Child<QPushButton>(frm, u"Save_Tape_Sound"_s)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(report->toPlainText() != reading, 60000);
    QVERIFY(report->isVisible());
    QCOMPARE(report->toPlainText(), expected(0));
    QVERIFY2(report->toPlainText().startsWith(u"Program 1 of the recording, 00:05.0 to "_s), qPrintable(report->toPlainText()));
    QVERIFY(report->toPlainText().contains(u"E_LINE %1 (ok), end of the variables: ok"_s.arg(0x4009 + SampleImage().size())));
    QVERIFY(report->toPlainText().contains(u"Doubtful bits: 0 (bytes in doubt: 0);"_s));
    QVERIFY(report->toPlainText().endsWith(u"Programs 1 and 3 (HELLO), copies under one name, agree"_s));
    // The program itself is the recording's, decoded once for both.
    QCOMPARE(frm->ListingInEscapeForm(), ListingText(ListBasicProgram(SampleImage())));
    QVERIFY(!frm->Picture().isNull());
    QVERIFY(Child<QPushButton>(frm, u"Save_Tape_Sound"_s)->isEnabled());

    // A loose file: no report.
    FileListView& list = window->FileList();
    list.setCurrentIndex(window->Model().index(loose - 1, kZxName));
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"other.p"_s);
    QVERIFY(report->isHidden());
    QCOMPARE(frm->ListingInEscapeForm(), std::string("   5 STOP \n"));

    // Passed over on the way, the STOP program never shows: the last row asked for does.
    list.setCurrentIndex(window->Model().index(stop - 1, kZxName));
    list.setCurrentIndex(window->Model().index(second - 1, kZxName));
    QCOMPARE(report->toPlainText(), reading);
    QTRY_VERIFY_WITH_TIMEOUT(report->toPlainText() != reading, 60000);
    QCOMPARE(Child<QLabel>(frm, u"DOS_Name"_s)->text(), u"side.wav (HELLO #2).p"_s);
    QCOMPARE(report->toPlainText(), expected(2));
    QVERIFY(report->toPlainText().startsWith(u"Program 3 of the recording"_s));
    // No late result of the STOP program replaces it.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(report->toPlainText(), expected(2));

    // A recording row opened from the recording's own row shows its report too.
    list.setCurrentIndex(window->Model().index(PositionOf(*window, "side.wav") - 1, kZxName));
    QVERIFY(report->isHidden());
    auto* inner = Child<QTreeWidget>(frm, u"Program_Inner"_s);
    QCOMPARE(inner->topLevelItemCount(), 3);
    inner->setCurrentItem(inner->topLevelItem(1));
    QTest::mouseClick(Child<QPushButton>(frm, u"Open_Inner"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(report->toPlainText() != reading, 60000);
    QCOMPARE(report->toPlainText(), expected(1));
    QCOMPARE(frm->ListingInEscapeForm(), std::string("   5 STOP \n"));
    window.reset();
    SetPromptOverride(nullptr);
    QVERIFY(prompt.told.empty());
  }

  // "Save as tape sound..." writes the program shown as a ZX81 saves it, up to E_LINE, under
  // its ZX81 name (else its DOS name's stem), which the dialog proposes as the file name.
  void saveAsTapeSoundWritesTheProgram() {
    UserSettings().remove(u"folders"_s);
    QTemporaryDir dir;
    const std::vector<std::uint8_t> image = SampleImage();
    std::vector<std::uint8_t> withTail = image;
    withTail.insert(withTail.end(), {1, 2, 3});
    const struct {
      const char* zxName;
      const char* dosName;
      std::vector<std::uint8_t> bytes;
      std::string fileName;  // proposed
      std::string tapeName;  // read back
      bool warned;
    } cases[] = {
        {"HELLO", "hello.p", image, "HELLO.wav", "HELLO", false},
        {"", "frog game.p", image, "FROG GAME.wav", "FROG GAME", false},
        {"A/B", "ab.p", withTail, "A_B.wav", "A/B", true},
        {"", "\xC2\xA7.p", image, "program.wav", "PROGRAM", true},
    };
    QString startedIn = QDir::homePath();  // the first save opens there, later ones where the last went
    for (const auto& c : cases) {
      RecordingPrompt prompt;
      FrmProgram window(prompt);
      auto dialog = std::make_unique<ScriptedFileDialog>();
      ScriptedFileDialog* script = dialog.get();
      window.SetFileDialog(std::move(dialog));
      ProgramRow row = RowWith(c.bytes);
      row.fields[kZxName] = c.zxName;
      row.fields[kDosName] = c.dosName;
      window.ShowRow(row);
      const std::string path = StdText(dir.filePath(QText(c.fileName)));
      script->answers = {path};
      QTest::mouseClick(Child<QPushButton>(&window, u"Save_Tape_Sound"_s), Qt::LeftButton);
      QCOMPARE(script->requests.size(), 1U);
      QCOMPARE(script->requests[0].fileName, c.fileName);
      QCOMPARE(script->requests[0].title, std::string("Save as tape sound"));
      QCOMPARE(QFile::decodeName(script->requests[0].initialDir.c_str()), startedIn);
      startedIn = dir.path();
      const SoundTape tape = ReadTapeSound(path);
      QVERIFY2(tape.programs.size() == 1, c.dosName);
      QCOMPARE(tape.programs[0].name, c.tapeName);
      QVERIFY2(tape.programs[0].image == image, c.dosName);
      QCOMPARE(tape.programs[0].doubtfulBitCount, 0U);
      QCOMPARE(prompt.told.size(), c.warned ? 1U : 0U);
      if (c.warned) {
        QCOMPARE(prompt.told[0].title, std::string("Save as tape sound"));
        QVERIFY2(prompt.told[0].text.starts_with(c.dosName), prompt.told[0].text.c_str());
      }
    }

    // A cancel writes nothing; a failure is told, and moves no folder.
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    auto dialog = std::make_unique<ScriptedFileDialog>();
    ScriptedFileDialog* script = dialog.get();
    window.SetFileDialog(std::move(dialog));
    window.ShowRow(RowWith(image));
    script->answers = {std::nullopt, StdText(dir.filePath(u"missing/folder/x.wav"_s))};
    auto* save = Child<QPushButton>(&window, u"Save_Tape_Sound"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(QFile::decodeName(script->requests.at(0).initialDir.c_str()), dir.path());
    QCOMPARE(prompt.told.size(), 1U);
    QCOMPARE(prompt.told[0].title, std::string("File error:"));
    QCOMPARE(prompt.told[0].icon, MessageIcon::Error);
    QVERIFY(!QFile::exists(dir.filePath(u"missing/folder/x.wav"_s)));

    // Nothing to write: the button is off.
    window.ShowRow(RowWith(std::nullopt, "This row was imported from a DAT file: it has no file."));
    QVERIFY(!save->isEnabled());
  }

  // Both saves of the window replace only what the DAT save would: a read-only file, a
  // FIFO (never opened, so nothing waits) or a folder is refused and left as it was.
  void savesRefuseProtectedTargets() {
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(u"read-only"_s);
    const QString fifo = dir.filePath(u"fifo"_s);
    const QString folder = dir.filePath(u"folder"_s);
    QFile file(readOnly);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    for (const char* button : {"Save_Picture", "Save_Tape_Sound"}) {
      for (const QString& target : {readOnly, fifo, folder}) {
        RecordingPrompt prompt;
        FrmProgram window(prompt);
        auto dialog = std::make_unique<ScriptedFileDialog>();
        ScriptedFileDialog* script = dialog.get();
        window.SetFileDialog(std::move(dialog));
        window.ShowRow(RowWith(SampleImage()));
        script->answers = {StdText(target)};
        QTest::mouseClick(Child<QPushButton>(&window, QString::fromLatin1(button)), Qt::LeftButton);
        QCOMPARE(prompt.told.size(), 1U);
        QCOMPARE(prompt.told[0].title, std::string("File error:"));
        QVERIFY2(prompt.told[0].text.find("protected") != std::string::npos, prompt.told[0].text.c_str());
      }
    }
    QFile kept(readOnly);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    QVERIFY(QFileInfo(folder).isDir());
  }

  // The comment column's tool tip: the first lines of the listing, graphics as block
  // elements, inverse video light on dark; nothing for a row without a file.
  void commentToolTipShowsTheFirstLines() {
    QTemporaryDir dir;
    testing::PImage image;
    for (int line = 1; line <= 14; ++line) image.lines.push_back({line, {0xF5, 0x01, 0xA6}});
    WriteSample(dir, "many.p", image.Build());
    WorkingDatabase db;
    DatabaseItem item;
    item.fields[kDosName] = "many.p";
    item.origin = FileOrigin(FolderOrigin(StdText(dir.path())), "many.p");
    db.AppendItem(std::move(item));
    db.AppendItem(std::string("imported.p"));
    DatabaseModel model(db);

    const QString tip = model.index(0, kComments).data(Qt::ToolTipRole).toString();
    const QString inverseA = u"<span style=\"background-color:#000000; color:#ffffff\">A</span>"_s;
    QString expected = u"<pre>"_s;
    for (int line = 1; line <= 12; ++line) expected += u"%1 PRINT ▘"_s.arg(line, 4) + inverseA + u"\n"_s;
    expected += u"…</pre>"_s;
    QCOMPARE(tip, expected);
    QVERIFY(model.index(1, kComments).data(Qt::ToolTipRole).isNull());
    QVERIFY(model.index(0, kZxName).data(Qt::ToolTipRole).isNull());
  }
};

QTEST_MAIN(ProgramWindowTest)
#include "program_window_test.moc"
