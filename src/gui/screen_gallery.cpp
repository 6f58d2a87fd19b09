/*
 * Shows the database's rows as a grid of ZX81 screen pictures: either the screen saved in each
 * row's program, or the screen after running it. ScreenGallery owns a ScreenGrid over a model and
 * selection it is given, and a ScreenDelegate that asks CellOf for each cell it paints. Saved
 * pictures come from ScreenThumbnails, read at once and cached by row serial. Running pictures
 * come from RunningThumbnails, which queues runs on worker threads; until a run arrives and
 * repaints the grid, the saved picture stands in with a badge. Both caches check each entry
 * against the row's origin, rescale on a zoom change and drop gone rows on a model reset.
 */
#include "gui/screen_gallery.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "core/collection/row_program.h"
#include "core/program/basic_listing.h"
#include "core/program/zx81_font.h"
#include "gui/app_settings.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/program_runs.h"
#include "gui/program_window.h"

namespace brannoc::gui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPadding = 6;     // around a cell's picture and name
constexpr int kMinCellWidth = 96;  // room for an 8.3 name under the smallest pictures
constexpr QRgb kPlaceholderGrey = 0xFFC0C0C0;
constexpr QRgb kFrameGrey = 0xFF808080;
// Used when the remembered zoom is missing or is not one of kGalleryZooms.
constexpr int kDefaultZoomIndex = 1;  // 1:2, a grid of a dozen screens in a modest window
const QString kZoomKey = u"gallery/zoom"_s;
const QString kKindKey = u"gallery/screens"_s;
const QString kSavedKind = u"saved"_s;
const QString kRunningKind = u"running"_s;
// Must match the order of kind_'s entries in the constructor: saved screens first at 0, running
// screens at 1.
constexpr int kRunningKindIndex = 1;
constexpr QRgb kBadgeBackground = 0xC0000000;
// Runs kept waiting, at least: a few rows of cells beyond those in view.
constexpr std::size_t kMinWaitingRuns = 16;

// Where a cell of that size shows its picture: centred, below the padding.
QRect PictureIn(const QRect& cell, const QSize& size) {
  // With a cell at least the picture's width plus twice kPadding, the picture lands inside it: a
  // 140-wide cell and a 128-wide picture give a left edge 6 in from the cell's.
  return {cell.left() + (cell.width() - size.width()) / 2, cell.top() + kPadding, size.width(), size.height()};
}

// Unwraps any chain of proxy models; gives null when the bottom model is not a DatabaseModel, or
// when model is null.
const DatabaseModel* BaseModel(const QAbstractItemModel* model) {
  while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) model = proxy->sourceModel();
  return qobject_cast<const DatabaseModel*>(model);
}

}  // namespace

// Maps the index through each proxy so its row number is a DatabaseModel row, then to the database
// position. Gives null for an invalid index, a non-database model or a row past the end; the
// pointer refers into the database and lasts only as long as that item does.
const DatabaseItem* ItemOfIndex(const QModelIndex& index) {
  QModelIndex at = index;
  while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model())) at = proxy->mapToSource(at);
  const auto* model = qobject_cast<const DatabaseModel*>(at.model());
  if (!model || !at.isValid() || at.row() >= model->rowCount()) return nullptr;
  return &model->Database().Item(model->PositionOfRow(at.row()));
}

QImage ScaledScreen(const ZX81Screen& screen, int zoom) { return ScaledPicture(ScreenImage(screen), zoom); }

// A zoom of 1 or less returns the picture unchanged. Otherwise each output pixel averages a
// zoom-by-zoom block, rounded: at zoom 2 (area 4), one ink pixel gives (255 + 2) / 4 = 64 and so
// 191, four give 0 (black) and none give 255 (white).
QImage ScaledPicture(const QImage& full, int zoom) {
  if (zoom <= 1) return full;
  // Averaged, not sampled: a line one ZX81 pixel wide stays in view as grey.
  QImage scaled(kScreenWidth / zoom, kScreenHeight / zoom, QImage::Format_Grayscale8);
  const int area = zoom * zoom;
  for (int y = 0; y < scaled.height(); ++y) {
    std::uint8_t* out = scaled.scanLine(y);
    for (int x = 0; x < scaled.width(); ++x) {
      int ink = 0;
      for (int dy = 0; dy < zoom; ++dy) {
        const std::uint8_t* in = full.constScanLine(y * zoom + dy) + static_cast<std::ptrdiff_t>(x) * zoom;
        for (int dx = 0; dx < zoom; ++dx) ink += in[dx];  // colour index 1 is ink
      }
      out[x] = static_cast<std::uint8_t>(255 - (255 * ink + area / 2) / area);
    }
  }
  return scaled;
}

// QCache evicts by the sum of these costs against the budget; the reason's characters are counted
// at two bytes each.
qint64 ScreenThumbnails::Entry::Cost() const {
  return static_cast<qint64>(sizeof(Entry)) + picture.sizeInBytes() + reason.size() * qint64{2};
}

ScreenThumbnails::ScreenThumbnails(qint64 budgetBytes) : cache_(budgetBytes) {}

// Clamped to at least 1, so PictureSize and ScaledPicture never divide by zero or a negative zoom.
void ScreenThumbnails::SetZoom(int zoom) { zoom_ = std::max(1, zoom); }

// A missing entry, or one for a different origin, is read again. A failed read stores only a
// reason, so the picture stays null and the cell shows the placeholder; such failures stay cached
// and are not retried until the origin changes or the entry is evicted. A picture is rescaled only
// when the zoom changed.
ScreenThumbnails::Thumbnail ScreenThumbnails::For(const DatabaseItem& item) {
  // Taken out and put back: the cost changes with the picture, and the entry becomes the
  // newest.
  std::unique_ptr<Entry> entry(cache_.take(item.serial));
  if (entry && !(entry->origin == item.origin)) entry.reset();
  if (!entry) {
    entry = std::make_unique<Entry>();
    entry->origin = item.origin;
    // Counts file reads, one per cache miss.
    ++reads_;
    // The same reasons, in the same words, as the program window gives.
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadRowProgram(item.origin, bytes, error)) {
      entry->reason = QText(error);
    } else if (const std::string notImage = NotAZX81ImageReason(bytes); !notImage.empty()) {
      entry->reason = QText("Not a ZX81 memory image: " + notImage + ".");
    } else {
      ScreenReading reading = ReadScreen(bytes);
      if (reading.screen) entry->screen = *reading.screen;
      else entry->reason = QText("No screen: " + reading.noScreenReason + ".");
    }
  }
  if (entry->screen && entry->zoom != zoom_) {
    entry->picture = ScaledScreen(*entry->screen, zoom_);
    entry->zoom = zoom_;
  }
  // Copied out before the entry goes back, because QCache deletes an object at once when its cost
  // exceeds the whole budget.
  Thumbnail thumbnail{entry->picture, entry->reason};
  const qint64 cost = entry->Cost();
  cache_.insert(item.serial, entry.release(), cost);
  return thumbnail;
}

namespace {

// Drops the entries, kept by row serial number, of rows no longer in db.
template <class Cache>
void DropGoneRows(Cache& cache, const WorkingDatabase& db) {
  // Every cached serial starts out gone and is struck off when its row is found; the walk stops
  // once none is left. Cache {3, 7} with rows 7, 9, 3 is emptied after the third row, and nothing
  // is removed.
  const QList<std::uint64_t> cached = cache.keys();
  QSet<std::uint64_t> gone(cached.begin(), cached.end());
  for (const DatabaseItem& item : db.Items()) {
    if (gone.isEmpty()) break;
    gone.remove(item.serial);
  }
  for (const std::uint64_t serial : gone) cache.remove(serial);
}

}  // namespace

void ScreenThumbnails::DropMissing(const WorkingDatabase& db) { DropGoneRows(cache_, db); }

// At zoom 1 the picture is the full image itself, which QImage shares, so its bytes are counted
// only once.
qint64 RunningThumbnails::Entry::Cost() const {
  return static_cast<qint64>(sizeof(Entry)) + full.sizeInBytes() + (zoom > 1 ? picture.sizeInBytes() : 0) +
         reason.size() * qint64{2};
}

RunningThumbnails::RunningThumbnails(QObject* receiver, std::function<void()> arrived, qint64 budgetBytes)
    : arrived_(std::move(arrived)), cache_(budgetBytes) {
  // A core is left to the window and the rest of the system.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency()) - 1;
  queue_ = std::make_unique<RunQueue>(
      receiver, [this](std::uint64_t serial, RowRun run) { Arrived(serial, std::move(run)); }, std::max(1u, threads),
      kMinWaitingRuns);
}

RunningThumbnails::~RunningThumbnails() = default;

void RunningThumbnails::SetZoom(int zoom) { zoom_ = std::max(1, zoom); }

// Never below kMinWaitingRuns, however small the window.
void RunningThumbnails::SetWaitingMost(std::size_t most) { queue_->SetMost(std::max(kMinWaitingRuns, most)); }

std::size_t RunningThumbnails::Pending() const { return queue_->Pending(); }

// A new runner makes every queued, asked and cached run out of date, so all are dropped.
void RunningThumbnails::SetRunner(std::shared_ptr<const ProgramRunner> runner) {
  runner_ = std::move(runner);
  Clear();
}

// Emptying asked_ makes Arrived ignore any run still under way that finishes later.
void RunningThumbnails::Clear() {
  queue_->Clear();
  asked_.clear();
  cache_.clear();
}

// Gives nullopt when there is no runner or the run is not in yet; in the second case it records
// the origin in asked_ and queues a run of a copy of the row, so the run does not depend on the
// database staying as it is.
std::optional<RunningThumbnails::Thumbnail> RunningThumbnails::For(const DatabaseItem& item) {
  std::unique_ptr<Entry> entry(cache_.take(item.serial));
  if (entry && !(entry->origin == item.origin)) entry.reset();
  if (!entry) {
    if (!runner_) return std::nullopt;
    asked_[item.serial] = item.origin;
    queue_->Request(item.serial, runner_, [row = item](const ProgramRunner& runner) { return runner.RunRow(row); });
    return std::nullopt;
  }
  // A failed run leaves full null and keeps only its reason, so nothing is scaled and the
  // placeholder shows.
  if (!entry->full.isNull() && entry->zoom != zoom_) {
    entry->picture = ScaledPicture(entry->full, zoom_);
    entry->zoom = zoom_;
  }
  Thumbnail thumbnail{entry->picture, entry->reason};
  const qint64 cost = entry->Cost();
  cache_.insert(item.serial, entry.release(), cost);
  return thumbnail;
}

// Only runs still in asked_ are kept. The entry takes the origin recorded when the run was asked,
// so For discards it if the row's file has changed since. Only the full picture is stored; For
// scales it when the entry's zoom differs from the current one.
void RunningThumbnails::Arrived(std::uint64_t serial, RowRun run) {
  const auto asked = asked_.find(serial);
  if (asked == asked_.end()) return;
  auto entry = std::make_unique<Entry>();
  entry->origin = asked->second;
  asked_.erase(asked);
  ++arrivals_;
  if (run.run) {
    entry->full = RunningImage(run.run->picture);
    entry->reason = QText(RunOutcomeText(run.run->outcome));
  } else {
    entry->reason = QText(run.error);
  }
  const qint64 cost = entry->Cost();
  cache_.insert(serial, entry.release(), cost);
  // In the gallery this repaints the grid, whose paint asks For again and so finds the new entry.
  if (arrived_) arrived_();
}

void RunningThumbnails::DropMissing(const WorkingDatabase& db) { DropGoneRows(cache_, db); }

namespace {

// Draws a cell: the picture (or the grey placeholder) in a thin frame, the DOS name below.
class ScreenDelegate : public QStyledItemDelegate {
 public:
  explicit ScreenDelegate(ScreenGallery& gallery) : QStyledItemDelegate(&gallery), gallery_(gallery) {}

  // Every cell is this size (the grid uses uniform sizes): at least kMinCellWidth wide, so a
  // 100-wide picture gives max(96, 112) = 112; tall enough for the picture, its padding, one text
  // line and half a padding.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const QSize picture = gallery_.PictureSize();
    return {std::max(kMinCellWidth, picture.width() + 2 * kPadding),
            picture.height() + 2 * kPadding + option.fontMetrics.height() + kPadding / 2};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    const QRect picture = PictureIn(option.rect, gallery_.PictureSize());
    painter->setPen(QColor::fromRgb(kFrameGrey));
    // Drawn one pixel above and left of the picture, so with QPainter's outline the frame
    // surrounds the picture rather than covering its edge.
    painter->drawRect(picture.adjusted(-1, -1, 0, 0));
    const DatabaseItem* item = ItemOfIndex(index);
    // An index with no database row draws as an empty cell: placeholder, no badge, no reason.
    const ScreenGallery::Cell cell = item ? gallery_.CellOf(*item) : ScreenGallery::Cell{};
    const ScreenThumbnails::Thumbnail& thumbnail = cell.thumbnail;
    if (thumbnail.picture.isNull()) {
      painter->fillRect(picture, QColor::fromRgb(kPlaceholderGrey));
    } else {
      painter->drawImage(picture.topLeft(), thumbnail.picture);
    }
    if (cell.running) {
      // The saved screen stands in, marked, until the run is in.
      const QString text = u"Running..."_s;
      // A text line plus two pixels, but never taller than the picture at the smallest sizes.
      const int height = std::min(picture.height(), option.fontMetrics.height() + 2);
      const QRect badge(picture.left(), picture.bottom() + 1 - height, picture.width(), height);
      painter->fillRect(badge, QColor::fromRgba(kBadgeBackground));
      painter->setPen(Qt::white);
      painter->drawText(badge, Qt::AlignCenter, option.fontMetrics.elidedText(text, Qt::ElideRight, badge.width()));
    }
    const QRect text(option.rect.left() + 2, picture.bottom() + 1 + kPadding / 2, option.rect.width() - 4,
                     option.fontMetrics.height());
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // Middle elision keeps both the start and the extension of a long name.
    painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                    text.width()));
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Only a non-empty tip is shown and the event taken; otherwise the default tooltip handling
    // runs.
    if (event->type() == QEvent::ToolTip) {
      if (const DatabaseItem* item = ItemOfIndex(index)) {
        const ScreenGallery::Cell cell = gallery_.CellOf(*item);
        // Why there is no picture; for a running screen, how the run ended.
        const QString tip = cell.running ? u"Running the program..."_s : cell.thumbnail.reason;
        if (!tip.isEmpty()) {
          QToolTip::showText(event->globalPos(), tip, view);
          return true;
        }
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  ScreenGallery& gallery_;
};

}  // namespace

ScreenGrid::ScreenGrid(QWidget* parent) : QListView(parent) {
  // List mode flowing left to right with wrapping lays the cells out as a grid; static movement
  // stops cells from being dragged.
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  // All cells are alike: the layout of 10,000 rows asks for one size, not 10,000.
  setUniformItemSizes(true);
  setSpacing(2);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Every selection change is widened to whole rows, so a cell picked here selects the full row in
// the shared selection model; NoUpdate stays as it is so nothing is changed by accident.
QItemSelectionModel::SelectionFlags ScreenGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
  return command == QItemSelectionModel::NoUpdate ? command : command | QItemSelectionModel::Rows;
}

void ScreenGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The shared current index may lie in another column; mapping both indexes to the grid's column
  // lets the view find the cell it shows.
  QListView::currentChanged(current.siblingAtColumn(modelColumn()), previous.siblingAtColumn(modelColumn()));
}

ScreenGallery::ScreenGallery(UserPrompt& prompt, std::function<void()> open, QWidget* owner)
    : QWidget(owner, Qt::Window),
      prompt_(prompt),
      open_(std::move(open)),
      running_(this, [this] { grid_->viewport()->update(); }) {
  setObjectName(u"FrmScreens"_s);
  setWindowTitle(u"Screens"_s);

  auto* zoomLabel = new QLabel(u"Size:"_s, this);
  zoom_ = new QComboBox(this);
  zoom_->setObjectName(u"Screens_Zoom"_s);
  for (const int zoom : kGalleryZooms) zoom_->addItem(u"1:%1"_s.arg(zoom), zoom);
  zoomLabel->setBuddy(zoom_);
  // findData gives -1 when nothing was remembered or the value is not a listed zoom, and the
  // default index is used.
  const int remembered = zoom_->findData(UserSettings().value(kZoomKey).toInt());
  zoom_->setCurrentIndex(remembered >= 0 ? remembered : kDefaultZoomIndex);
  // Both caches share one zoom; PictureSize reads the saved screens' copy.
  thumbnails_.SetZoom(zoom_->currentData().toInt());
  running_.SetZoom(thumbnails_.Zoom());

  auto* kindLabel = new QLabel(u"Screens:"_s, this);
  kind_ = new QComboBox(this);
  kind_->setObjectName(u"Screens_Kind"_s);
  kind_->addItem(u"Saved screens"_s, kSavedKind);
  kind_->addItem(u"Running screens"_s, kRunningKind);
  kindLabel->setBuddy(kind_);
  kindNote_ = new QLabel(u"Running screens need a ZX81 ROM: Tools > \"ZX81 ROM...\" in the main window."_s, this);
  kindNote_->setObjectName(u"Screens_Kind_Note"_s);
  kindNote_->setToolTip(QText(kNoRomText));
  kindNote_->hide();

  grid_ = new ScreenGrid(this);
  grid_->setObjectName(u"Screens_List"_s);
  grid_->setItemDelegate(new ScreenDelegate(*this));
  connect(grid_, &QAbstractItemView::activated, this, [this] {
    if (open_) open_();
  });
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { Zoom_Change(); });
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { Kind_Change(); });
  connect(&RunChoiceSignals::Instance(), &RunChoiceSignals::Changed, this, [this] { Runner_Change(); });
  // Called once here so the running choice is enabled or not, and the kind chosen, before the
  // window first shows.
  Runner_Change();

  auto* bar = new QHBoxLayout;
  bar->addWidget(zoomLabel);
  bar->addWidget(zoom_);
  bar->addSpacing(zoom_->sizeHint().height());
  bar->addWidget(kindLabel);
  bar->addWidget(kind_);
  bar->addWidget(kindNote_, 1);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(grid_, 1);

  // Room for five screens across at 1:2 and three down, whatever the zoom, inside the screen.
  const int fontHeight = fontMetrics().height();
  // The cell as at 1:2; the 4 added per cell covers the grid's spacing of 2 on each side, and the
  // 40 leaves room for margins and the scroll bar.
  const QSize cell(kScreenWidth / 2 + 2 * kPadding, kScreenHeight / 2 + 2 * kPadding + fontHeight + kPadding / 2);
  QSize size(5 * (cell.width() + 4) + 40, 3 * (cell.height() + 4) + zoom_->sizeHint().height() + 40);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    // Kept within nine tenths of the screen's free area, so the first size fits on small screens.
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(size);
}

ScreenGallery::~ScreenGallery() = default;

void ScreenGallery::SetSource(QAbstractItemModel* model, QItemSelectionModel* selection) {
  // Only a new model or selection resets the view; serials may belong to another database, so both
  // caches are cleared.
  if (model != model_ || grid_->selectionModel() != selection) {
    QObject::disconnect(resetConnection_);
    model_ = model;
    grid_->setModel(model);
    QItemSelectionModel* own = grid_->selectionModel();
    grid_->setSelectionModel(selection);
    // setModel gives the grid a selection model of its own; it is deleted only when the grid owns
    // it and it is not the one installed now.
    if (own && own != selection && own->parent() == grid_) own->deleteLater();
    thumbnails_.Clear();
    running_.Clear();
    if (model) resetConnection_ = connect(model, &QAbstractItemModel::modelReset, this, [this] { Model_Reset(); });
  }
  // Runs even when nothing changed, so a later call still brings the current row into view.
  if (isVisible()) ScrollToCurrentRow();
}

// Shown, the gallery opens on the list's current row; before that its cells have no places.
void ScreenGallery::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ScrollToCurrentRow();
}

void ScreenGallery::ScrollToCurrentRow() {
  const QItemSelectionModel* selection = grid_->selectionModel();
  if (selection && selection->currentIndex().isValid()) {
    // The current index may be in another column of the list; it is mapped to the grid's column
    // before scrolling.
    grid_->scrollTo(selection->currentIndex().siblingAtColumn(grid_->modelColumn()), QAbstractItemView::PositionAtCenter);
  }
}

QSize ScreenGallery::PictureSize() const {
  const int zoom = thumbnails_.Zoom();
  // Zoom is at least 1, as SetZoom clamps it.
  return {kScreenWidth / zoom, kScreenHeight / zoom};
}

QRect ScreenGallery::PictureRect(const QModelIndex& index) const {
  return PictureIn(grid_->visualRect(index.siblingAtColumn(grid_->modelColumn())), PictureSize());
}

void ScreenGallery::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitWaitingRuns();
}

// Twice the cells in view wait at most: those in view are asked for at every paint, and so
// are never the ones let go.
void ScreenGallery::FitWaitingRuns() {
  // Cells in view are estimated as in sizeHint, without the half padding and the spacing; one more
  // column and two more rows count partly shown cells. A 500 by 400 viewport with 112 by 100 cells
  // gives (4 + 1) * (4 + 2) = 30, so up to 60 runs wait.
  const QSize picture = PictureSize();
  const QSize cell(std::max(kMinCellWidth, picture.width() + 2 * kPadding),
                   picture.height() + 2 * kPadding + fontMetrics().height());
  const QSize room = grid_->viewport()->size();
  const std::size_t inView = static_cast<std::size_t>(room.width() / cell.width() + 1) *
                             static_cast<std::size_t>(room.height() / cell.height() + 2);
  running_.SetWaitingMost(2 * inView);
}

ScreenGallery::Cell ScreenGallery::CellOf(const DatabaseItem& item) {
  // In running mode, the run's picture when it is in; otherwise the saved picture, flagged as
  // running so the delegate draws its badge. Saved mode never asks for runs.
  if (ShowsRunningScreens()) {
    if (std::optional<ScreenThumbnails::Thumbnail> run = running_.For(item)) return {std::move(*run), false};
    return {thumbnails_.For(item), true};
  }
  return {thumbnails_.For(item), false};
}

bool ScreenGallery::ShowsRunningScreens() const {
  // Both must hold: with no runner the saved screens show, whatever the combo box says.
  return kind_->currentIndex() == kRunningKindIndex && running_.HasRunner();
}

void ScreenGallery::Kind_Change() {
  // Only a choice the user makes comes here: Runner_Change blocks the combo box's signals, so a
  // forced switch to saved screens is never remembered.
  KeepSetting(kKindKey, kind_->currentData(), prompt_);
  grid_->viewport()->update();
}

void ScreenGallery::Runner_Change() {
  RunnerChoice choice = UserProgramRunner();
  const bool runs = choice.runner != nullptr;
  running_.SetRunner(std::move(choice.runner));
  // Greys out the running entry when there is no runner, so it cannot be chosen.
  if (auto* items = qobject_cast<QStandardItemModel*>(kind_->model())) items->item(kRunningKindIndex)->setEnabled(runs);
  kind_->setToolTip(runs ? QString() : QText(choice.error));
  kindNote_->setToolTip(QText(choice.error));
  kindNote_->setVisible(!runs);
  // The remembered choice stays as it is while there is no ROM: the saved screens only show.
  const QString remembered = UserSettings().value(kKindKey, kRunningKind).toString();
  const QSignalBlocker quiet(kind_);
  // Running screens show when a runner exists and the remembered choice is not "saved"; with
  // nothing remembered, running is the default.
  kind_->setCurrentIndex(runs && remembered != kSavedKind ? kRunningKindIndex : 0);
  grid_->viewport()->update();
}

void ScreenGallery::Zoom_Change() {
  const int zoom = zoom_->currentData().toInt();
  // The zoom must be stored before FitWaitingRuns, which reads PictureSize from it.
  if (zoom == thumbnails_.Zoom()) return;
  thumbnails_.SetZoom(zoom);
  running_.SetZoom(zoom);
  FitWaitingRuns();
  KeepSetting(kZoomKey, zoom, prompt_);
  // The cells take their new size; the current row stays in view.
  grid_->doItemsLayout();
  grid_->viewport()->update();
  if (grid_->currentIndex().isValid()) grid_->scrollTo(grid_->currentIndex());
}

// Rows a reset took away (a clear, a new scan, a deletion) leave the cache; rows that only
// moved (a sort) keep their screens.
void ScreenGallery::Model_Reset() {
  // Without a DatabaseModel beneath, serials cannot be checked against rows, so both caches are
  // emptied.
  if (const DatabaseModel* base = BaseModel(model_)) {
    thumbnails_.DropMissing(base->Database());
    running_.DropMissing(base->Database());
  } else {
    thumbnails_.Clear();
    running_.Clear();
  }
}

}  // namespace brannoc::gui
