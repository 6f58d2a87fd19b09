#include "gui/program_window.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTreeWidget>
#include <QSaveFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QDir>
#include <algorithm>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "core/collection/tape_formats.h"
#include "core/collection/tape_sound_save.h"
#include "core/dat/file_bytes.h"
#include "core/dat/save_database.h"
#include "core/tape_audio/tape_encoder.h"
#include "core/tape_audio/tape_report.h"
#include "core/program/zx81_characters.h"
#include "core/program/zx81_font.h"
#include "core/visible_text.h"
#include "gui/app_settings.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/file_dialogs.h"
#include "gui/program_look.h"
#include "gui/program_runs.h"

namespace brannoc::gui {

using namespace Qt::Literals::StringLiterals;

// The window a decoding thread hands its result to; none once the window is gone. The
// thread posts under the lock, so the window cannot go while it does.
struct FrmProgram::RecordingReader {
  std::mutex mutex;
  FrmProgram* window = nullptr;
};

namespace {

constexpr int kScale = 2;  // screen pixels per ZX81 pixel, in the picture and the listing
constexpr int kCell = kGlyphSize * kScale;
constexpr QRgb kPaper = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF000000;
constexpr QRgb kNoCharacterInk = 0xFF9A9A9A;
constexpr std::uint8_t kQuestionMark = 0x0F;
const QString kMarkupKey = u"program/listingMarkup"_s;

std::string_view ListingMarkupCaption(ListingMarkup markup) {
  switch (markup) {
    case ListingMarkup::kScreen: return "As the screen shows it";
    case ListingMarkup::kZxText2P: return "For ZXText2P";
    case ListingMarkup::kZmakebas: return "For zmakebas";
  }
  return {};
}

// A glyph at kScale, ink on paper.
QImage GlyphImage(std::uint8_t displayCode, QRgb ink) {
  QImage image(kCell, kCell, QImage::Format_RGB32);
  const ZX81Glyph glyph = GlyphOf(displayCode);
  for (int y = 0; y < kCell; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::uint8_t bits = glyph[static_cast<std::size_t>(y / kScale)];
    for (int x = 0; x < kCell; ++x) line[x] = ((bits >> (7 - x / kScale)) & 1U) != 0 ? ink : kPaper;
  }
  return image;
}

// The glyphs of the 128 display codes, then the grey "?" for bytes that are no character.
const std::vector<QImage>& Glyphs() {
  static const std::vector<QImage> glyphs = [] {
    std::vector<QImage> all;
    for (int code = 0; code < 256; ++code) {
      if (IsZX81DisplayCode(static_cast<std::uint8_t>(code))) all.push_back(GlyphImage(static_cast<std::uint8_t>(code), kInk));
      else all.emplace_back();
    }
    all.push_back(GlyphImage(kQuestionMark, kNoCharacterInk));
    return all;
  }();
  return glyphs;
}

const QImage& GlyphFor(const ListingChar& c) {
  const std::vector<QImage>& glyphs = Glyphs();
  return c.unknown || !IsZX81DisplayCode(c.code) ? glyphs.back() : glyphs[c.code];
}

}  // namespace

QImage ScreenImage(const ZX81Screen& screen) {
  QImage image(kScreenWidth, kScreenHeight, QImage::Format_Indexed8);
  image.setColorTable({kPaper, kInk});
  const std::vector<std::uint8_t> pixels = ScreenPixels(screen);
  for (int y = 0; y < kScreenHeight; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth, kScreenWidth, image.scanLine(y));
  }
  return image;
}

QImage RunningImage(const MachinePicture& picture) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_Indexed8);
  image.setColorTable({kPaper, kInk});
  image.fill(0);
  const std::size_t rows = std::min<std::size_t>(kPictureHeight, picture.size() / kPictureWidth);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* line = image.scanLine(static_cast<int>(y));
    for (std::size_t x = 0; x < kPictureWidth; ++x) line[x] = picture[y * kPictureWidth + x] != 0 ? 1 : 0;
  }
  return image;
}

ListingView::ListingView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, QColor::fromRgb(kPaper));
  viewport()->setPalette(palette);
  verticalScrollBar()->setSingleStep(1);
}

void ListingView::SetListing(const BasicListing& listing) {
  lines_ = listing.lines;
  rows_.clear();
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    const std::size_t length = lines_[line].chars.size();
    std::size_t first = 0;
    do {
      const std::size_t count = std::min<std::size_t>(kScreenColumns, length - first);
      rows_.push_back({line, first, count});
      first += count;
    } while (first < length);
  }
  verticalScrollBar()->setValue(0);
  UpdateScrollBar();
  viewport()->update();
}

QSize ListingView::sizeHint() const {
  const int frame = 2 * frameWidth();
  return {kScreenColumns * kCell + verticalScrollBar()->sizeHint().width() + frame, kScreenRows * kCell + frame};
}

void ListingView::UpdateScrollBar() {
  const int visible = std::max(1, viewport()->height() / kCell);
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setRange(0, std::max(0, RowCount() - visible));
}

void ListingView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
}

void ListingView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int first = verticalScrollBar()->value();
  const int visible = viewport()->height() / kCell + 1;
  for (int r = first; r < std::min(RowCount(), first + visible); ++r) {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    const std::vector<ListingChar>& chars = lines_[row.line].chars;
    const int y = (r - first) * kCell;
    for (std::size_t k = 0; k < row.count; ++k) {
      painter.drawImage(static_cast<int>(k) * kCell, y, GlyphFor(chars[row.first + k]));
    }
  }
}

namespace {

// The scrolled part of the program window. It asks for room for all its content and for a
// vertical scroll bar (which the window's arrangement counts on), and leaves the keys to the
// window, where they scroll the listing.
class PanelScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return widget() ? widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame)
                    : QScrollArea::sizeHint();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// The columns of the programs inside a container, as the main list names them.
constexpr std::array<int, 4> kInnerColumns = {kDosName, kZxName, kLength, kCrc32Files};

}  // namespace

FrmProgram::FrmProgram(UserPrompt& prompt, QWidget* owner)
    : QWidget(owner, Qt::Window), prompt_(prompt), fileDialog_(std::make_unique<clsCDEx>()) {
  setObjectName(u"FrmProgram"_s);
  setWindowTitle(u"Look at this program"_s);

  auto* content = new QWidget;
  programPane_ = new QWidget(content);
  // Each screen under its caption, in a box that the arrangement places as a whole.
  const auto screenBox = [this](const QString& caption, const QString& captionName, QLabel*& picture,
                                const QString& pictureName, QLabel*& note, const QString& noteName) {
    auto* box = new QWidget(programPane_);
    auto* title = new QLabel(caption, box);
    title->setObjectName(captionName);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    picture = new QLabel(box);
    picture->setObjectName(pictureName);
    // A thin frame, so that a blank screen still shows where the picture is.
    picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    picture->setLineWidth(1);
    picture->setFixedSize(kScreenWidth * kScale + 2, kScreenHeight * kScale + 2);
    picture->setAlignment(Qt::AlignCenter);
    picture->setWordWrap(true);
    note = new QLabel(box);
    note->setObjectName(noteName);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(picture);
    return std::pair{box, layout};
  };
  savedBox_ = screenBox(u"Saved screen"_s, u"Program_Screen_Caption"_s, screen_, u"Program_Screen"_s, screenNote_,
                        u"Program_Screen_Note"_s)
                  .first;
  savedBox_->layout()->addWidget(screenNote_);
  QVBoxLayout* runningLayout = nullptr;
  std::tie(runningBox_, runningLayout) =
      screenBox(u"Running screen"_s, u"Program_Running_Caption"_s, running_, u"Program_Running_Screen"_s,
                runningOutcome_, u"Program_Running_Outcome"_s);
  saveRunningPicture_ = new QPushButton(u"Save picture..."_s, runningBox_);
  saveRunningPicture_->setObjectName(u"Save_Running_Picture"_s);
  saveRunningPicture_->setToolTip(u"Saves the running screen as a PNG picture"_s);
  saveRunningPicture_->setEnabled(false);
  connect(saveRunningPicture_, &QPushButton::clicked, this, [this] { Save_Running_Picture_Click(); });
  auto* outcomeLine = new QHBoxLayout;
  outcomeLine->addWidget(runningOutcome_, 1);
  outcomeLine->addWidget(saveRunningPicture_, 0, Qt::AlignTop);
  runningLayout->addLayout(outcomeLine);

  listing_ = new ListingView(programPane_);
  listing_->setObjectName(u"Program_Listing"_s);
  // A listing row is 32 characters wide on the ZX81: a narrower view would cut every line.
  listing_->setMinimumWidth(listing_->sizeHint().width());
  listingNote_ = new QLabel(programPane_);
  listingNote_->setObjectName(u"Program_Listing_Note"_s);
  listingNote_->setWordWrap(true);
  // What the tape report says of a program of a recording: read only, and scrolled where
  // a worn tape gives many doubtful bits.
  tapeReport_ = new QPlainTextEdit(programPane_);
  tapeReport_->setObjectName(u"Tape_Report"_s);
  tapeReport_->setReadOnly(true);
  tapeReport_->setFocusPolicy(Qt::ClickFocus);
  tapeReport_->setMaximumHeight(7 * tapeReport_->fontMetrics().lineSpacing() + 2 * tapeReport_->frameWidth() +
                                2 * static_cast<int>(tapeReport_->document()->documentMargin()));
  tapeReport_->hide();

  grid_ = new QGridLayout(programPane_);
  grid_->setContentsMargins(0, 0, 0, 0);
  ArrangePanes(Arrangement::kInARow);

  innerPane_ = new QWidget(content);
  innerNote_ = new QLabel(innerPane_);
  innerNote_->setObjectName(u"Program_Inner_Note"_s);
  innerNote_->setWordWrap(true);
  inner_ = new QTreeWidget(innerPane_);
  inner_->setObjectName(u"Program_Inner"_s);
  inner_->setRootIsDecorated(false);
  inner_->setItemsExpandable(false);
  inner_->setUniformRowHeights(true);
  inner_->setSelectionMode(QAbstractItemView::SingleSelection);
  inner_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList headers;
  for (const int column : kInnerColumns) headers << QText(kColumnHeaders[static_cast<std::size_t>(column)]);
  inner_->setHeaderLabels(headers);
  connect(inner_, &QTreeWidget::itemActivated, this, [this] { Open_Inner_Click(); });
  openInner_ = new QPushButton(u"Look at this program"_s, innerPane_);
  openInner_->setObjectName(u"Open_Inner"_s);
  connect(openInner_, &QPushButton::clicked, this, [this] { Open_Inner_Click(); });
  connect(inner_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { openInner_->setEnabled(current != nullptr); });
  auto* innerLayout = new QVBoxLayout(innerPane_);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->addWidget(innerNote_);
  innerLayout->addWidget(inner_, 1);
  auto* innerButtons = new QHBoxLayout;
  innerButtons->addStretch(1);
  innerButtons->addWidget(openInner_);
  innerLayout->addLayout(innerButtons);
  innerPane_->hide();

  auto* fields = new QFormLayout;
  for (int column = 0; column < kColumnCount; ++column) {
    auto* value = new QLabel(content);
    value->setObjectName(QText(kFieldKeys[static_cast<std::size_t>(column)]));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields_[static_cast<std::size_t>(column)] = value;
    fields->addRow(QText(kColumnHeaders[static_cast<std::size_t>(column)]), value);
  }

  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->addWidget(programPane_, 1);
  contentLayout->addWidget(innerPane_, 1);
  contentLayout->addLayout(fields);

  // Whatever the screen, the window can be made as small as it allows: what does not fit
  // scrolls.
  scroll_ = new PanelScroll(this);
  scroll_->setObjectName(u"Program_Scroll"_s);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(content);
  scroll_->installEventFilter(this);

  backToContainer_ = new QPushButton(u"Back to the container"_s, this);
  backToContainer_->setObjectName(u"Back_To_Container"_s);
  backToContainer_->hide();
  connect(backToContainer_, &QPushButton::clicked, this, [this] { Back_To_Container_Click(); });
  copyListing_ = new QPushButton(u"Copy listing"_s, this);
  copyListing_->setObjectName(u"Copy_Listing"_s);
  connect(copyListing_, &QPushButton::clicked, this, [this] { Copy_Listing_Click(); });
  // The markup "Copy listing" writes, kept from one run to the next.
  listingMarkup_ = new QComboBox(this);
  listingMarkup_->setObjectName(u"Listing_Markup"_s);
  listingMarkup_->setToolTip(u"How \"Copy listing\" writes the listing"_s);
  for (const ListingMarkup markup : kListingMarkups) {
    listingMarkup_->addItem(QText(ListingMarkupCaption(markup)), QText(ListingMarkupName(markup)));
  }
  listingMarkup_->setCurrentIndex(std::max(0, listingMarkup_->findData(UserSettings().value(kMarkupKey).toString())));
  connect(listingMarkup_, &QComboBox::currentIndexChanged, this,
          [this] { KeepSetting(kMarkupKey, listingMarkup_->currentData(), prompt_); });
  savePicture_ = new QPushButton(u"Save picture..."_s, this);
  savePicture_->setObjectName(u"Save_Picture"_s);
  savePicture_->setToolTip(u"Saves the saved screen as a PNG picture"_s);
  connect(savePicture_, &QPushButton::clicked, this, [this] { Save_Picture_Click(); });
  saveTapeSound_ = new QPushButton(u"Save as tape sound..."_s, this);
  saveTapeSound_->setObjectName(u"Save_Tape_Sound"_s);
  connect(saveTapeSound_, &QPushButton::clicked, this, [this] { Save_Tape_Sound_Click(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(backToContainer_);
  buttons->addStretch(1);
  buttons->addWidget(listingMarkup_);
  buttons->addWidget(copyListing_);
  buttons->addWidget(savePicture_);
  buttons->addWidget(saveTapeSound_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll_, 1);
  layout->addLayout(buttons);
  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);

  recordingReader_ = std::make_shared<RecordingReader>();
  recordingReader_->window = this;

  // One run at a time; a row shown meanwhile waits, and only the newest such row.
  runs_ = std::make_unique<RunQueue>(
      this, [this](std::uint64_t generation, RowRun run) { RunDone(generation, std::move(run)); }, 1, 1);
  // Another ROM, other seconds or RAM: the program shown runs again.
  connect(&RunChoiceSignals::Instance(), &RunChoiceSignals::Changed, this, [this] {
    if (shownIsProgram_) StartRun();
  });
}

FrmProgram::~FrmProgram() {
  runs_.reset();
  // A recording still being decoded finishes on its own thread and finds no window.
  const std::lock_guard lock(recordingReader_->mutex);
  recordingReader_->window = nullptr;
}

void FrmProgram::SetFileDialog(std::unique_ptr<clsCDEx> dialog) { fileDialog_ = std::move(dialog); }

QSize FrmProgram::sizeHint() const {
  const QMargins margins = layout()->contentsMargins();
  const QSize buttons = copyListing_->sizeHint();
  QSize panel = scroll_->sizeHint();
  // Sized for a program whichever pane shows, so that the window keeps its size as it
  // follows the rows and opens the programs of a container.
  if (programPane_->isHidden()) {
    const QSize more = programPane_->sizeHint() - innerPane_->sizeHint();
    panel += QSize(std::max(0, more.width()), std::max(0, more.height()));
  }
  return {std::max(panel.width(), 3 * buttons.width()) + margins.left() + margins.right(),
          panel.height() + layout()->spacing() + buttons.height() + margins.top() + margins.bottom()};
}

void FrmProgram::FitIntoScreen() {
  const QWidget* owner = parentWidget();
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // The window manager's frame is not known before the window is first shown: room is kept
  // for a title bar and a border, or for the frame it had when it was shown before.
  QMargins frame(4, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4, 4, 4);
  if (const QRect outer = frameGeometry(), inner = geometry(); outer != inner) {
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const QSize most(room.width() - frame.left() - frame.right(), room.height() - frame.top() - frame.bottom());
  // Arranged for the room there is, the content asks for the size it then needs.
  const QMargins margins = layout()->contentsMargins();
  ArrangePanes(ArrangementFor(most.width() - margins.left() - margins.right()));
  const QSize size = sizeHint().boundedTo(most).expandedTo(minimumSizeHint().boundedTo(most));
  resize(size);
  QRect outer(QPoint(0, 0), size.grownBy(frame));
  outer.moveCenter(owner ? owner->frameGeometry().center() : room.center());
  outer.moveLeft(std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
  outer.moveTop(std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
  move(outer.topLeft());
}

void FrmProgram::ArrangePanes(Arrangement arrangement) {
  const bool withRun = shownIsProgram_;
  if (arrangement_ == arrangement && arrangedWithRun_ == withRun && grid_->count() > 0) return;
  arrangement_ = arrangement;
  arrangedWithRun_ = withRun;
  const std::array<QWidget*, 5> parts = {savedBox_, runningBox_, listing_, listingNote_, tapeReport_};
  for (QWidget* part : parts) grid_->removeWidget(part);
  for (int i = 0; i < grid_->columnCount(); ++i) grid_->setColumnStretch(i, 0);
  for (int i = 0; i < grid_->rowCount(); ++i) grid_->setRowStretch(i, 0);
  grid_->addWidget(savedBox_, 0, 0, Qt::AlignTop);
  const bool inARow = arrangement == Arrangement::kInARow && withRun;
  if (inARow) grid_->addWidget(runningBox_, 0, 1, Qt::AlignTop);
  else grid_->addWidget(runningBox_, 1, 0, Qt::AlignTop);
  if (arrangement == Arrangement::kStacked) {
    grid_->addWidget(listing_, 2, 0);
    grid_->addWidget(listingNote_, 3, 0);
    grid_->addWidget(tapeReport_, 4, 0);
    grid_->setRowStretch(2, 1);
  } else {
    // Beside the screens, the listing takes their whole height.
    const int column = inARow ? 2 : 1;
    const int rows = inARow ? 1 : 2;
    grid_->addWidget(listing_, 0, column, rows, 1);
    grid_->addWidget(listingNote_, rows, column);
    grid_->addWidget(tapeReport_, rows + 1, column);
    grid_->setColumnStretch(column, 1);
    grid_->setRowStretch(rows - 1, 1);
  }
  // Under the pictures, the listing shows a good part of the program once scrolled to.
  listing_->setMinimumHeight((arrangement == Arrangement::kStacked ? 16 : 8) * kCell + 2 * listing_->frameWidth());
}

// Too narrow for everything in a row, the running screen goes under the saved one; too
// narrow for the listing beside them (a small screen), the listing goes under them too, so
// that its rows and its scroll bar stay in view. The room is taken as if the vertical scroll
// bar showed, so that the bar coming or going never changes the arrangement back.
FrmProgram::Arrangement FrmProgram::ArrangementFor(int scrollWidth) const {
  const int room = scrollWidth - 2 * scroll_->frameWidth() - scroll_->verticalScrollBar()->sizeHint().width();
  const int spacing = std::max(0, grid_->horizontalSpacing());
  const int beside = screen_->width() + spacing + listing_->minimumWidth();
  return room >= beside + spacing + running_->width() ? Arrangement::kInARow
         : room >= beside                              ? Arrangement::kListingBeside
                                                       : Arrangement::kStacked;
}

void FrmProgram::FitArrangement() {
  const Arrangement before = arrangement_;
  ArrangePanes(ArrangementFor(scroll_->width()));
  if (arrangement_ == before) return;
  // The panes, the content and the scroll bars take the new arrangement at once, so that
  // no frame shows the content at its old size.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void FrmProgram::ShowRow(const ProgramRow& row) {
  serial_ = row.serial;
  back_.clear();
  Show(row);
}

void FrmProgram::ShowNothing(const std::string& why) {
  ProgramRow row;
  row.noBytesReason = why;
  ShowRow(row);
  setWindowTitle(u"Look at this program"_s);
}

void FrmProgram::Show(const ProgramRow& row) {
  for (std::size_t column = 0; column < row.fields.size(); ++column) fields_[column]->setText(QText(row.fields[column]));
  const std::string& dosName = row.fields[kDosName];
  setWindowTitle(u"Look at this program - "_s + QText(dosName));
  const std::string stem = dosName.substr(0, dosName.rfind('.'));
  pictureName_ = (stem.empty() ? std::string("screen") : stem) + ".png";
  backToContainer_->setVisible(!back_.empty());
  shown_ = row;
  const std::uint64_t generation = ++shownGeneration_;
  tapeReport_->setVisible(row.recorded);
  if (row.recorded && !row.tapeReport) {
    tapeReport_->setPlainText(u"Reading the recording..."_s);
    if (readingRecording_) nextRecording_.emplace(row.origin, generation);
    else ReadRecording(row.origin, generation);
  } else if (row.tapeReport) {
    QString text;
    for (const std::string& line : *row.tapeReport) text += (text.isEmpty() ? QString() : u"\n"_s) + QText(line);
    tapeReport_->setPlainText(text);
    tapeReport_->setVisible(!text.isEmpty());
  }

  picture_ = QImage();
  listingText_.clear();
  BasicListing listing;
  QString screenText;
  bool collapsed = false;
  bool isProgram = false;
  programPane_->setVisible(!row.container);
  innerPane_->setVisible(row.container);
  shownContainer_.reset();
  inner_->clear();
  if (row.container) {
    shownContainer_ = row;
    QString note;
    if (!row.noBytesReason.empty()) {
      note = QText(row.noBytesReason);
    } else if (row.inner.empty()) {
      note = u"No program was found inside this file."_s;
    } else {
      note = u"The programs inside this file (double-click one to look at it):"_s;
    }
    for (const std::string& problem : row.innerProblems) note += u'\n' + QText(problem);
    innerNote_->setText(note);
    for (const DatabaseItem& item : row.inner) {
      QStringList texts;
      for (const int column : kInnerColumns) texts << QText(item.fields[static_cast<std::size_t>(column)]);
      auto* entry = new QTreeWidgetItem(inner_, texts);
      entry->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int column = 0; column < inner_->columnCount(); ++column) inner_->resizeColumnToContents(column);
    if (inner_->topLevelItemCount() > 0) inner_->setCurrentItem(inner_->topLevelItem(0));
    openInner_->setEnabled(inner_->currentItem() != nullptr);
  } else if (!row.bytes) {
    screenText = QText(row.noBytesReason);
  } else if (const std::string reason = NotAZX81ImageReason(*row.bytes); !reason.empty()) {
    screenText = QText("Not a ZX81 memory image: " + reason + ".");
  } else {
    isProgram = true;
    const ScreenReading reading = ReadScreen(*row.bytes);
    if (reading.screen) {
      picture_ = ScreenImage(*reading.screen);
      collapsed = reading.screen->collapsed;
    } else {
      screenText = QText("No screen: " + reading.noScreenReason + ".");
    }
    listing = ListBasicProgram(*row.bytes);
    listingText_ = ListingText(listing);
  }

  if (picture_.isNull()) {
    screen_->setPixmap({});
    screen_->setText(screenText);
  } else {
    // Whole pixels only: a ZX81 pixel becomes a square of kScale, never a blurred one.
    screen_->setPixmap(QPixmap::fromImage(picture_.scaled(picture_.size() * kScale, Qt::IgnoreAspectRatio,
                                                          Qt::FastTransformation)));
  }
  screenNote_->setText(collapsed ? u"A collapsed display, as a ZX81 with 1K keeps it."_s : QString());
  listing_->SetListing(listing);
  shownListing_ = listing;
  listingNote_->setText(QText(listing.note));
  copyListing_->setEnabled(!listing.lines.empty());
  listingMarkup_->setEnabled(!listing.lines.empty());
  savePicture_->setEnabled(!picture_.isNull());
  saveTapeSound_->setEnabled(isProgram);

  // A program runs; a row without one, or a container, shows no running screen.
  shownIsProgram_ = isProgram;
  runningBox_->setVisible(isProgram);
  ArrangePanes(arrangement_);
  if (isProgram) {
    StartRun();
  } else {
    ++runGeneration_;
    runningPicture_ = QImage();
  }
}

void FrmProgram::StartRun() {
  const std::uint64_t generation = ++runGeneration_;
  runningPicture_ = QImage();
  running_->setPixmap({});
  // Text stands off the frame; the picture fills it.
  running_->setMargin(kCell);
  runningOutcome_->clear();
  saveRunningPicture_->setEnabled(false);
  const RunnerChoice choice = UserProgramRunner();
  if (!choice.runner) {
    running_->setText(QText(choice.error));
    return;
  }
  running_->setText(u"Running the program..."_s);
  runs_->Request(generation, choice.runner,
                 [origin = shown_.origin, bytes = shown_.bytes.value_or(std::vector<std::uint8_t>{})](
                     const ProgramRunner& runner) { return RunShownProgram(runner, origin, bytes); });
}

void FrmProgram::RunDone(std::uint64_t generation, RowRun run) {
  if (generation != runGeneration_) return;
  if (!run.run) {
    running_->setText(QText(run.error));
    return;
  }
  runningPicture_ = RunningImage(run.run->picture);
  running_->setMargin(0);
  running_->setPixmap(QPixmap::fromImage(
      runningPicture_.scaled(runningPicture_.size() * kScale, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  runningOutcome_->setText(QText(RunOutcomeText(run.run->outcome)));
  saveRunningPicture_->setEnabled(true);
}

void FrmProgram::ReadRecording(const RowOrigin& origin, std::uint64_t generation) {
  readingRecording_ = true;
  std::thread([reader = recordingReader_, origin, generation] {
    ProgramRow read;
    try {
      SoundTape tape;
      std::size_t index = 0;
      if (ReadRowRecording(origin, tape, index, read.noBytesReason)) {
        std::vector<std::string> words;
        for (const TapeReportLine& line : TapeProgramReportLines(tape, index)) words.push_back(TapeReportLineWords(line));
        read.tapeReport = std::move(words);
        read.bytes = std::move(tape.programs[index].image);
      }
    } catch (const std::exception& e) {
      read.bytes.reset();
      read.noBytesReason = std::string("The recording could not be read: ") + e.what();
    }
    const std::lock_guard lock(reader->mutex);
    if (reader->window == nullptr) return;
    QMetaObject::invokeMethod(
        reader->window, [window = reader->window, generation, read] { window->RecordingRead(generation, read); },
        Qt::QueuedConnection);
  }).detach();
}

void FrmProgram::RecordingRead(std::uint64_t generation, ProgramRow read) {
  readingRecording_ = false;
  if (generation == shownGeneration_) {
    nextRecording_.reset();
    ProgramRow row = shown_;
    row.bytes = std::move(read.bytes);
    row.noBytesReason = std::move(read.noBytesReason);
    row.tapeReport = read.tapeReport.value_or(std::vector<std::string>{});
    Show(row);
    return;
  }
  if (nextRecording_) {
    const auto [origin, next] = *nextRecording_;
    nextRecording_.reset();
    if (next == shownGeneration_) ReadRecording(origin, next);
  }
}

void FrmProgram::Open_Inner_Click() {
  const int index = inner_->indexOfTopLevelItem(inner_->currentItem());
  if (!shownContainer_ || index < 0 || static_cast<std::size_t>(index) >= shownContainer_->inner.size()) return;
  const ProgramRow opened = ProgramRowOf(shownContainer_->inner[static_cast<std::size_t>(index)]);
  back_.push_back(*shownContainer_);
  Show(opened);
}

void FrmProgram::Back_To_Container_Click() {
  if (back_.empty()) return;
  const ProgramRow row = std::move(back_.back());
  back_.pop_back();
  Show(row);
}

bool FrmProgram::ScrollListing(const QKeyEvent& event) {
  if (event.modifiers() != Qt::NoModifier && event.modifiers() != Qt::KeypadModifier) return false;
  QScrollBar* bar = listing_->verticalScrollBar();
  switch (event.key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return true;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return true;
    default: return false;
  }
}

void FrmProgram::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  if (!ScrollListing(*event)) QWidget::keyPressEvent(event);
}

bool FrmProgram::eventFilter(QObject* watched, QEvent* event) {
  // The scrolled part's own size, also the one it takes when first shown.
  if (watched == scroll_ && event->type() == QEvent::Resize) FitArrangement();
  // A button takes the arrow keys to move the focus among buttons; here they scroll the
  // listing, as everywhere else in the window.
  if (event->type() == QEvent::KeyPress && ScrollListing(*static_cast<QKeyEvent*>(event))) return true;
  return QWidget::eventFilter(watched, event);
}

ListingMarkup FrmProgram::ChosenMarkup() const {
  return ListingMarkupByName(StdText(listingMarkup_->currentData().toString())).value_or(ListingMarkup::kScreen);
}

void FrmProgram::Copy_Listing_Click() {
  QGuiApplication::clipboard()->setText(QText(ListingText(shownListing_, ChosenMarkup())));
}

void FrmProgram::Save_Picture_Click() { SavePicture(picture_, pictureName_); }

void FrmProgram::Save_Running_Picture_Click() {
  const std::string stem = pictureName_.substr(0, pictureName_.rfind('.'));
  SavePicture(runningPicture_, stem + "-running.png");
}

void FrmProgram::SavePicture(const QImage& picture, const std::string& proposedName) {
  if (picture.isNull()) return;
  clsCDEx& dialog = *fileDialog_;
  dialog.SetCancelError(true);
  dialog.SetDialogTitle("Save picture");
  dialog.SetFilter("PNG pictures (*.png)|*.png");
  dialog.SetFilterIndex(1);
  dialog.SetDefaultExt("png");
  dialog.SetFilename(proposedName);
  dialog.Setflags(kOfnOverwritePrompt);
  dialog.SethOwner(this);
  // Never the program's own folder, which an installed program may not write to.
  dialog.SetInitDir(QFile::encodeName(LastFolder(QString::fromLatin1(kPictureFolder), PicturesFolder())).toStdString());
  dialog.ShowSave();
  const std::string path = dialog.Filename();
  if (path.empty()) return;
  if (RefusedAsProtected(path)) return;
  // Written beside and renamed over, so that a failed save leaves an existing file whole.
  QSaveFile file(QFile::decodeName(path.c_str()));
  QImageWriter writer(&file, "png");
  const bool saved = file.open(QIODevice::WriteOnly) && writer.write(picture) && file.commit();
  if (!saved) {
    const QString why = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    prompt_.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + StdText(why), MessageIcon::Error);
    return;
  }
  RememberFolder(QString::fromLatin1(kPictureFolder), QFile::decodeName(path.c_str()));
}

bool FrmProgram::RefusedAsProtected(const std::string& path) {
  // As the DAT save: a read-only or hidden file, a FIFO, a device or a folder stays as it is.
  if (CheckSaveTarget(path) != SaveTarget::Protected) return false;
  prompt_.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + kProtectedTargetText, MessageIcon::Error);
  return true;
}

void FrmProgram::Save_Tape_Sound_Click() {
  if (!shown_.bytes) return;
  DatabaseItem item;
  item.fields = shown_.fields;
  const std::vector<std::uint8_t> name = RowTapeName(item);
  std::string fileName = ZX81NameText(name);
  // The ZX81 has "/" among its signs; a file name cannot hold it.
  std::replace(fileName.begin(), fileName.end(), '/', '_');
  clsCDEx& dialog = *fileDialog_;
  dialog.SetCancelError(true);
  dialog.SetDialogTitle("Save as tape sound");
  dialog.SetFilter("Sound recordings (*.wav)|*.wav");
  dialog.SetFilterIndex(1);
  dialog.SetDefaultExt("wav");
  dialog.SetFilename((fileName.empty() ? std::string("program") : fileName) + ".wav");
  dialog.Setflags(kOfnOverwritePrompt);
  dialog.SethOwner(this);
  dialog.SetInitDir(QFile::encodeName(LastFolder(QString::fromLatin1(kTapeSoundFolder), QDir::homePath())).toStdString());
  dialog.ShowSave();
  const std::string path = dialog.Filename();
  if (path.empty()) return;
  if (RefusedAsProtected(path)) return;
  // The bytes shown, not read again: a program of a long recording is not decoded twice.
  const SoundProgramSource program{name, *shown_.bytes, shown_.fields[kDosName]};
  std::vector<std::string> warnings;
  std::string error;
  if (!WriteTapeSound(path, std::span(&program, 1), warnings, error)) {
    prompt_.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + error, MessageIcon::Error);
    return;
  }
  RememberFolder(QString::fromLatin1(kTapeSoundFolder), QFile::decodeName(path.c_str()));
  if (warnings.empty()) return;
  std::string text;
  for (const std::string& warning : warnings) text += (text.empty() ? "" : "\r\n") + VisibleText(warning);
  prompt_.Tell("Save as tape sound", text, MessageIcon::Information);
}

}  // namespace brannoc::gui
