// FrmProgram: the screen picture, the listing drawn with the ZX81's glyphs, the row's fields,
// copying the listing and saving the picture.

#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "core/program/zx81_font.h"
#include "core/zx81/zx81_image_builder.h"
#include "dialog_test_doubles.h"
#include "gui/dialog_controls.h"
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

  void copyListingPutsTheEscapeFormOnTheClipboard() {
    RecordingPrompt prompt;
    FrmProgram window(prompt);
    window.ShowRow(RowWith(SampleImage()));
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(Child<QPushButton>(&window, u"Copy_Listing"_s), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QText(window.ListingInEscapeForm()));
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
};

QTEST_MAIN(ProgramWindowTest)
#include "program_window_test.moc"
