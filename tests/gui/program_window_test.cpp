// FrmProgram: the screen picture, the listing drawn with the ZX81's glyphs, the row's fields,
// copying the listing and saving the picture.

#include <QClipboard>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "core/program/listing_markup.h"
#include "core/program/zx81_font.h"
#include "core/zx81/zx81_image_builder.h"
#include "dialog_test_doubles.h"
#include "core/database/row_origin.h"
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
