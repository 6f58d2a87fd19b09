// View -> "Screens": the rows' screens drawn as the program window draws them, made on demand
// within the cache's bound, the main list's selection shared, a double-click opening the
// program window.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <algorithm>

#include "core/collection/directory_scan.h"
#include "core/zx81/zx81_image_builder.h"
#include "dialog_test_doubles.h"
#include "gui/commands.h"
#include "gui/database_model.h"
#include "gui/dialog_prompt.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/program_window.h"
#include "gui/screen_gallery.h"

using namespace brannoc;
using namespace brannoc::gui;
using namespace Qt::StringLiterals;
using test_doubles::RecordingPrompt;
using test_doubles::StdPath;
using test_doubles::WriteBytes;

namespace {

constexpr std::uint8_t kChequer = 0x08;  // every other pixel ink
constexpr std::uint8_t kInkBlock = 0x80;

std::vector<std::uint8_t> ImageWithRows(const std::vector<std::vector<std::uint8_t>>& rows) {
  testing::PImage image;
  image.lines = {{10, testing::Concat({{0xF5, testing::kZxQuote}, testing::Zx("HI"), {testing::kZxQuote}})}};
  image.display = testing::FullDisplay(rows);
  return image.Build();
}

// Rows 0 to 7 chequered, 8 to 15 ink, 16 to 23 paper.
std::vector<std::uint8_t> BandsImage() {
  std::vector<std::vector<std::uint8_t>> rows(16);
  for (int row = 0; row < 16; ++row) rows[row].assign(32, row < 8 ? kChequer : kInkBlock);
  return ImageWithRows(rows);
}

std::vector<std::uint8_t> TextImage() {
  std::vector<std::vector<std::uint8_t>> rows(24);
  rows[0] = testing::Zx("ALPHA 1982");
  rows[12] = testing::Zx("   THE MIDDLE");
  rows[23].assign(32, 0x00);
  rows[23][31] = 0xA6;  // an inverse A in the far corner
  return ImageWithRows(rows);
}

// The display file cut short: no screen.
std::vector<std::uint8_t> NoScreenImage() {
  std::vector<std::uint8_t> image = TextImage();
  image.resize(image.size() - 40);
  return image;
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

QImage Expected(const std::vector<std::uint8_t>& bytes) {
  const ScreenReading reading = ReadScreen(bytes);
  return reading.screen ? ScreenImage(*reading.screen).convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace

class ScreenGalleryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    files_ = {{"ALPHA.P", TextImage()}, {"BANDS.P", BandsImage()}, {"CUT.P", NoScreenImage()}};
    // A real program's screen too, where the corpus is at hand.
    if (QFile corpus(QStringLiteral(BRANNOC_CORPUS_DIR "/stroebeljc_EightyOne/wrofkong.p"));
        corpus.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = corpus.readAll();
      files_.push_back({"WROFKONG.P", std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    for (const auto& [name, bytes] : files_) WriteBytes(StdPath(dir_.filePath(QString::fromStdString(name))), Bytes(bytes));
  }

  void init() {
    SetPromptOverride(&prompt_);
    prompt_.told.clear();
    window_ = std::make_unique<MainWindow>(PlacesBeside(StdPath(dir_.path())));
    WireCommands(*window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    window_.reset();
    SetPromptOverride(nullptr);
    QVERIFY(prompt_.told.empty());
  }

  // At 1:1 every screen is ScreenImage pixel for pixel; a row without one is grey and its
  // tool tip says why.
  void drawsTheScreensAsTheProgramWindow() {
    ScanTimes(1);
    ScreenGallery* gallery = OpenGallery(u"1:1"_s);
    QVERIFY(gallery);
    QCOMPARE(gallery->PictureSize(), QSize(256, 192));
    const QImage drawn = gallery->Grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const auto& [name, bytes] : files_) {
      const QModelIndex index = IndexOf(name);
      const QRect place = gallery->PictureRect(index);
      QVERIFY2(drawn.rect().contains(place), name.c_str());
      if (name == "CUT.P") {
        const QImage grey = drawn.copy(place);
        for (int y = 0; y < grey.height(); y += 7) {
          for (int x = 0; x < grey.width(); x += 7) QCOMPARE(grey.pixel(x, y), qRgb(0xC0, 0xC0, 0xC0));
        }
        QHelpEvent tip(QEvent::ToolTip, place.center(), gallery->Grid()->viewport()->mapToGlobal(place.center()));
        QApplication::sendEvent(gallery->Grid()->viewport(), &tip);
        QCOMPARE(QToolTip::text(), QString::fromStdString("No screen: " + ReadScreen(bytes).noScreenReason + "."));
        QToolTip::hideText();
      } else {
        QCOMPARE(drawn.copy(place), Expected(bytes));
      }
      QCOMPARE(index.data().toString(), QString::fromStdString(name));
    }
  }

  // With the list filtered, the gallery shows the rows the list shows, each with its own
  // screen.
  void followsTheListsFilter() {
    ScanTimes(2);
    auto* filter = window_->findChild<QLineEdit*>(u"Filter_Box"_s);
    QVERIFY(filter);
    filter->setText(u"BANDS"_s);
    ScreenGallery* gallery = OpenGallery(u"1:1"_s);
    QVERIFY(gallery);
    QCOMPARE(gallery->Grid()->model()->rowCount(), 2);
    const QImage drawn = gallery->Grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < 2; ++row) {
      const QModelIndex index = gallery->Grid()->model()->index(row, 0);
      QCOMPARE(index.data().toString(), u"BANDS.P"_s);
      QCOMPARE(drawn.copy(gallery->PictureRect(index)), Expected(BandsImage()));
    }
    filter->clear();
  }

  // Scaled down, a pixel is the grey of its square's share of ink: chequers a middle grey,
  // ink black, paper white.
  void scaledScreensAverageTheirSquares_data() {
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<int>("factor");
    QTest::newRow("1:2") << u"1:2"_s << 2;
    QTest::newRow("1:4") << u"1:4"_s << 4;
  }
  void scaledScreensAverageTheirSquares() {
    QFETCH(QString, zoom);
    QFETCH(int, factor);
    ScanTimes(1);
    ScreenGallery* gallery = OpenGallery(zoom);
    QVERIFY(gallery);
    QCOMPARE(gallery->PictureSize(), QSize(256 / factor, 192 / factor));
    const QImage drawn = gallery->Grid()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = drawn.copy(gallery->PictureRect(IndexOf("BANDS.P")));
    const struct {
      int firstZx81Row, lastZx81Row;
      int grey;
    } bands[] = {{0, 63, 127}, {64, 127, 0}, {128, 191, 255}};
    for (const auto& band : bands) {
      for (int y = band.firstZx81Row / factor; y <= band.lastZx81Row / factor; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          QCOMPARE(picture.pixel(x, y), qRgb(band.grey, band.grey, band.grey));
        }
      }
    }
  }

  // Scrolling 1,200 rows reads only the rows painted, keeps the cache in its bound, and a
  // screen read again after its entry went is drawn as before.
  void cacheStaysWithinItsBound() {
    ScanTimes(300);
    const int rows = window_->Database().ItemCount();
    ScreenGallery* gallery = OpenGallery(u"1:1"_s);
    QVERIFY(gallery);
    ScreenThumbnails& thumbnails = gallery->Thumbnails();
    thumbnails.Clear();
    thumbnails.SetBudget(qint64{2} << 20);  // about 40 screens at 1:1
    ScreenGrid* grid = gallery->Grid();
    const std::uint64_t before = thumbnails.Reads();
    grid->viewport()->repaint();
    const std::uint64_t firstReads = thumbnails.Reads() - before;
    QVERIFY(firstReads > 0);
    QVERIFY2(firstReads <= static_cast<std::uint64_t>(VisibleCells(grid)), "only the cells in view are made");

    QScrollBar* bar = grid->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + grid->viewport()->height());
      grid->viewport()->repaint();
      QVERIFY(thumbnails.Cost() <= thumbnails.Budget());
    }
    QVERIFY(thumbnails.Reads() - before >= static_cast<std::uint64_t>(rows) / 2);
    // Full to its bound, and no further: most entries were let go.
    QVERIFY(thumbnails.Cost() > thumbnails.Budget() / 2);
    QVERIFY(thumbnails.Entries() < rows / 4);
    bar->setValue(0);
    const QImage drawn = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QModelIndex first = grid->model()->index(0, 0);
    QCOMPARE(drawn.copy(gallery->PictureRect(first)), Expected(BytesOf(first.data().toString())));
    QVERIFY(thumbnails.Cost() <= thumbnails.Budget());
  }

  // Entries are kept by row: a sort reads nothing again, a cleared list leaves none, and
  // the rows of a new scan are read anew.
  void resetsDropTheRowsThatWent() {
    ScanTimes(1);
    ScreenGallery* gallery = OpenGallery(u"1:2"_s);
    QVERIFY(gallery);
    ScreenThumbnails& thumbnails = gallery->Thumbnails();
    Paint(gallery);
    const std::uint64_t reads = thumbnails.Reads();
    QCOMPARE(thumbnails.Entries(), static_cast<int>(files_.size()));
    const QString firstBefore = gallery->Grid()->model()->index(0, 0).data().toString();
    for (int click = 0; click < 2 && gallery->Grid()->model()->index(0, 0).data().toString() == firstBefore; ++click) {
      emit window_->FileList().Header()->sectionClicked(kDosName);
    }
    QVERIFY(gallery->Grid()->model()->index(0, 0).data().toString() != firstBefore);
    Paint(gallery);
    QCOMPARE(thumbnails.Reads(), reads);
    QCOMPARE(thumbnails.Entries(), static_cast<int>(files_.size()));

    window_->findChild<QAction*>(u"Mnu_New_DB"_s)->trigger();
    QCOMPARE(thumbnails.Entries(), 0);
    ScanTimes(1);
    Paint(gallery);
    QCOMPARE(thumbnails.Reads(), reads + files_.size());
  }

  // A click in the gallery selects the row in the main list, Ctrl adds one; a selection
  // made in the list shows in the gallery.
  void selectionIsSharedWithTheList() {
    ScanTimes(1);
    ScreenGallery* gallery = OpenGallery(u"1:2"_s);
    QVERIFY(gallery);
    ScreenGrid* grid = gallery->Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, gallery->PictureRect(IndexOf("BANDS.P")).center());
    QCOMPARE(window_->SelectedPositions(), std::vector<int>{IndexOf("BANDS.P").row() + 1});
    QCOMPARE(window_->CurrentPosition(), IndexOf("BANDS.P").row() + 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      gallery->PictureRect(IndexOf("ALPHA.P")).center());
    std::vector<int> both{IndexOf("ALPHA.P").row() + 1, IndexOf("BANDS.P").row() + 1};
    std::sort(both.begin(), both.end());
    QCOMPARE(window_->SelectedPositions(), both);
    // The main list shows them as whole rows.
    for (const int position : both) {
      QVERIFY(window_->FileList().selectionModel()->isRowSelected(position - 1, {}));
    }

    FileListView& list = window_->FileList();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(IndexOf("CUT.P")).center());
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{IndexOf("CUT.P")});
  }

  // The gallery opens on the list's current row, however far down.
  void opensOnTheCurrentRow() {
    ScanTimes(40);
    const QModelIndex far = window_->FileList().model()->index(window_->Database().ItemCount() - 3, kZxName);
    window_->FileList().setCurrentIndex(far);
    window_->findChild<QAction*>(u"Mnu_Screens"_s)->trigger();
    auto* gallery = window_->findChild<ScreenGallery*>(u"FrmScreens"_s);
    QVERIFY(gallery && QTest::qWaitForWindowExposed(gallery));
    QVERIFY(gallery->Grid()->viewport()->rect().contains(gallery->PictureRect(far)));
  }

  // A double-click opens the program window on that row.
  void doubleClickOpensTheProgramWindow() {
    ScanTimes(1);
    ScreenGallery* gallery = OpenGallery(u"1:2"_s);
    QVERIFY(gallery);
    const QPoint at = gallery->PictureRect(IndexOf("ALPHA.P")).center();
    // QTest's double-click on a widget is the second click alone.
    QTest::mouseClick(gallery->Grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(gallery->Grid()->viewport(), Qt::LeftButton, {}, at);
    auto* frm = window_->findChild<FrmProgram*>(u"FrmProgram"_s);
    QVERIFY(frm != nullptr);
    QVERIFY(frm->isVisible());
    QCOMPARE(frm->windowTitle(), u"Look at this program - ALPHA.P"_s);
    QCOMPARE(frm->Picture().convertToFormat(QImage::Format_RGB32), Expected(BytesOf(u"ALPHA.P"_s)));
  }

 private:
  // Scans the folder times over, adding its rows each time.
  void ScanTimes(int times) {
    window_->RunBulkChange([&] {
      for (int i = 0; i < times; ++i) {
        std::vector<ScanWarning> warnings;
        std::string error;
        QVERIFY(ScanFolder(window_->Database(), StdPath(dir_.path()), true, {}, warnings, error));
      }
    });
    QCOMPARE(window_->Database().ItemCount(), times * static_cast<int>(files_.size()));
  }

  ScreenGallery* OpenGallery(const QString& zoom) {
    QAction* screens = window_->findChild<QAction*>(u"Mnu_Screens"_s);
    if (!screens || !screens->isEnabled()) return nullptr;
    screens->trigger();
    auto* gallery = window_->findChild<ScreenGallery*>(u"FrmScreens"_s);
    if (!gallery) return nullptr;
    auto* choice = gallery->findChild<QComboBox*>(u"Screens_Zoom"_s);
    choice->setCurrentIndex(choice->findText(zoom));
    // The saved screens, also where a ZX81 ROM is installed (the running ones have tests of
    // their own).
    auto* kind = gallery->findChild<QComboBox*>(u"Screens_Kind"_s);
    kind->setCurrentIndex(kind->findText(u"Saved screens"_s));
    gallery->resize(1100, 900);
    if (!QTest::qWaitForWindowExposed(gallery)) return nullptr;
    return gallery;
  }

  // The first row of that DOS name, in the list's model.
  QModelIndex IndexOf(const std::string& name) const {
    const QAbstractItemModel* model = window_->FileList().model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == QString::fromStdString(name)) return model->index(row, 0);
    }
    return {};
  }

  std::vector<std::uint8_t> BytesOf(const QString& name) const {
    for (const auto& [file, bytes] : files_) {
      if (QString::fromStdString(file) == name) return bytes;
    }
    return {};
  }

  // Lays the grid out after a reset and paints it now.
  static void Paint(ScreenGallery* gallery) {
    QCoreApplication::processEvents();
    gallery->Grid()->viewport()->repaint();
  }

  static int VisibleCells(const ScreenGrid* grid) {
    int cells = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
      if (grid->visualRect(grid->model()->index(row, 0)).intersects(grid->viewport()->rect())) ++cells;
    }
    return cells;
  }

  QTemporaryDir dir_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files_;
  RecordingPrompt prompt_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(ScreenGalleryTest)
#include "screen_gallery_test.moc"
