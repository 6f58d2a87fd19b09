#pragma once

#include <QCache>
#include <QImage>
#include <QListView>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/database/working_database.h"
#include "core/machine/program_runner.h"
#include "core/program/screen.h"
#include "core/user_prompt.h"

class QAbstractItemModel;
class QComboBox;
class QItemSelectionModel;
class QLabel;

namespace brannoc::gui {

// The row behind an index of the main list's model, through any proxies over the
// DatabaseModel; nullptr where there is none.
const DatabaseItem* ItemOfIndex(const QModelIndex& index);

// The zooms the gallery offers: a screen pixel for every 1, 2 or 4 ZX81 pixels.
inline constexpr std::array<int, 3> kGalleryZooms = {1, 2, 4};

// A row's screen as the gallery shows it: at zoom 1 ScreenImage itself; scaled down, each
// pixel the grey of the share of ink in its square of ZX81 pixels.
QImage ScaledScreen(const ZX81Screen& screen, int zoom);
// The same for a 256 x 192 picture of two colours, index 1 ink (ScreenImage, RunningImage).
QImage ScaledPicture(const QImage& full, int zoom);

class RunQueue;

// The rows' screens at one zoom, made when first asked for and kept, by row serial number,
// within a budget of bytes. An entry remembers the screen itself, so that a change of zoom
// never reads a program again; reading it may mean opening an archive or a tape.
class ScreenThumbnails {
 public:
  // What a cell shows: the picture, or (picture null) why the row has none.
  struct Thumbnail {
    QImage picture;
    QString reason;
  };

  explicit ScreenThumbnails(qint64 budgetBytes = qint64{64} << 20);

  Thumbnail For(const DatabaseItem& item);
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }

  // Drops the entries of rows that are no longer in db.
  void DropMissing(const WorkingDatabase& db);
  void Clear() { cache_.clear(); }

  qint64 Cost() const { return cache_.totalCost(); }
  qint64 Budget() const { return cache_.maxCost(); }
  void SetBudget(qint64 bytes) { cache_.setMaxCost(bytes); }
  int Entries() const { return static_cast<int>(cache_.size()); }
  // How many times a program was read, since the start.
  std::uint64_t Reads() const { return reads_; }

 private:
  struct Entry {
    RowOrigin origin;  // the row's when read: a row given another origin is read again
    std::optional<ZX81Screen> screen;
    QString reason;
    QImage picture;  // at zoom_
    int zoom = 0;
    qint64 Cost() const;
  };

  QCache<std::uint64_t, Entry> cache_;
  int zoom_ = 1;
  std::uint64_t reads_ = 0;
};

// The rows' running screens at one zoom, kept by row serial number within a budget of bytes
// as the saved ones are. A row not run yet is run off the window's thread, the rows asked for
// last first; arrived is called on the receiver's thread as each run comes in.
class RunningThumbnails {
 public:
  // A run's picture with how it ended as its reason, or (picture null) why the row has none.
  using Thumbnail = ScreenThumbnails::Thumbnail;

  RunningThumbnails(QObject* receiver, std::function<void()> arrived, qint64 budgetBytes = qint64{64} << 20);
  ~RunningThumbnails();
  RunningThumbnails(const RunningThumbnails&) = delete;
  RunningThumbnails& operator=(const RunningThumbnails&) = delete;

  // The row's running screen; nothing while it runs.
  std::optional<Thumbnail> For(const DatabaseItem& item);
  // The runner of the ROM and settings chosen (nullptr: none); what was run before goes.
  void SetRunner(std::shared_ptr<const ProgramRunner> runner);
  bool HasRunner() const { return runner_ != nullptr; }
  void SetZoom(int zoom);
  // Of the rows waiting to run, only this many asked for last are kept: the others were
  // scrolled away.
  void SetWaitingMost(std::size_t most);

  void DropMissing(const WorkingDatabase& db);
  void Clear();

  // Runs waiting or under way; runs taken in since the start.
  std::size_t Pending() const;
  std::uint64_t Arrivals() const { return arrivals_; }

 private:
  struct Entry {
    RowOrigin origin;
    QImage full;  // 256 x 192, null without a run
    QString reason;
    QImage picture;  // at zoom_
    int zoom = 0;
    qint64 Cost() const;
  };
  void Arrived(std::uint64_t serial, RowRun run);

  std::function<void()> arrived_;
  std::shared_ptr<const ProgramRunner> runner_;
  std::unique_ptr<RunQueue> queue_;
  std::unordered_map<std::uint64_t, RowOrigin> asked_;  // the origin each waiting run reads
  QCache<std::uint64_t, Entry> cache_;
  int zoom_ = 1;
  std::uint64_t arrivals_ = 0;
};

// The grid of screens: a QListView over the main list's own model that shares its selection.
class ScreenGrid : public QListView {
  Q_OBJECT

 public:
  explicit ScreenGrid(QWidget* parent = nullptr);

 protected:
  // A cell stands for its whole row, so that the main list shows it selected.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  // The main list's current cell may lie in any column; the grid shows its row's.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

// FrmScreens, "View" -> "Screens": the rows of the main list as a grid of the screens they
// were saved with, or of the screens they show when they run (Screens_Kind, running by
// default once there is a ROM), each with its DOS name below, in the list's order and sharing
// its selection; a double-click (or Enter) on a screen opens the program window on its row.
// Rows without a screen show a grey placeholder whose tool tip says why; a running screen's
// tool tip says how the run ended. A row still running shows its saved screen marked
// "Running..." meanwhile.
class ScreenGallery : public QWidget {
  Q_OBJECT

 public:
  // open: shows the program window on the current row. prompt tells a zoom that cannot be
  // remembered.
  ScreenGallery(UserPrompt& prompt, std::function<void()> open, QWidget* owner = nullptr);
  ~ScreenGallery() override;

  // Shows model (the main list's) with the main list's selection model.
  void SetSource(QAbstractItemModel* model, QItemSelectionModel* selection);

  // The picture's place inside the grid's viewport, for the cell of index.
  QRect PictureRect(const QModelIndex& index) const;
  // The size of the pictures at the chosen zoom.
  QSize PictureSize() const;

  ScreenThumbnails& Thumbnails() { return thumbnails_; }
  RunningThumbnails& Running() { return running_; }
  ScreenGrid* Grid() const { return grid_; }

  // What a cell shows: the screen of the kind chosen; while a run is under way, the saved
  // one with running set.
  struct Cell {
    ScreenThumbnails::Thumbnail thumbnail;
    bool running = false;
  };
  Cell CellOf(const DatabaseItem& item);
  bool ShowsRunningScreens() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Zoom_Change();
  void Kind_Change();
  // Takes the ROM and settings chosen now; without a ROM the choice says why and the saved
  // screens show.
  void Runner_Change();
  void FitWaitingRuns();
  void Model_Reset();
  void ScrollToCurrentRow();

  UserPrompt& prompt_;
  std::function<void()> open_;
  ScreenThumbnails thumbnails_;
  RunningThumbnails running_;
  QAbstractItemModel* model_ = nullptr;
  QMetaObject::Connection resetConnection_;
  QComboBox* zoom_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLabel* kindNote_ = nullptr;
  ScreenGrid* grid_ = nullptr;
};

}  // namespace brannoc::gui
