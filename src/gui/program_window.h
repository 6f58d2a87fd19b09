#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/database/row_origin.h"
#include "core/database/working_database.h"
#include "core/machine/program_runner.h"
#include "core/program/basic_listing.h"
#include "core/program/listing_markup.h"
#include "core/program/screen.h"
#include "core/user_prompt.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace brannoc::gui {

class clsCDEx;
class RunQueue;

// What the window shows for one row: its six fields and its program's bytes, or why it has
// none (a row imported from a DAT file has no file).
struct ProgramRow {
  std::array<std::string, kColumnCount> fields;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string noBytesReason;
  std::uint64_t serial = 0;  // the row's in the working database; 0 for none
  // A tape or an archive: the rows of what it holds, in its order (bytes stays empty;
  // noBytesReason says why they could not be read).
  bool container = false;
  std::vector<DatabaseItem> inner;
  std::vector<std::string> innerProblems;
  // A program of a sound recording: its bytes and what the tape report says of it come
  // from decoding the recording again, which the window does off its own thread (bytes
  // stays empty until then; tapeReport holds the report's lines in words once read).
  bool recorded = false;
  // Where the row's bytes come from; a run plays the program from there.
  RowOrigin origin;
  std::optional<std::vector<std::string>> tapeReport;
};

// The screen as a 256 x 192 picture, black ink on white paper as the ZX81 showed it.
QImage ScreenImage(const ZX81Screen& screen);
// The picture a run ended with, drawn as ScreenImage draws a saved screen.
QImage RunningImage(const MachinePicture& picture);

// A listing drawn with the ZX81's own glyphs, 32 characters a row as the machine lists it,
// twice the size; a byte that is no character shows as a grey "?". Only the rows in view
// are painted, so that long machine-code lines cost nothing until they are scrolled to.
class ListingView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ListingView(QWidget* parent = nullptr);

  void SetListing(const BasicListing& listing);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollBar();

  // One screen row: count characters of a listing line from first on.
  struct Row {
    std::size_t line;
    std::size_t first;
    std::size_t count;
  };
  std::vector<ListingLine> lines_;
  std::vector<Row> rows_;
};

// FrmProgram: the screen picture, the listing, the row's fields, and buttons to copy the
// listing and to save the picture; beside the saved screen, the screen the program shows
// when it runs (run off the window's thread, on the user's ROM) and how the run ended; for
// a tape or an archive, the programs inside it, each of which opens in the window. It stays open beside the main window and shows whatever
// row it is given next. Up, Down, Page Up, Page Down, Home and End scroll the listing;
// Escape closes the window.
class FrmProgram : public QWidget {
  Q_OBJECT

 public:
  explicit FrmProgram(UserPrompt& prompt, QWidget* owner = nullptr);
  ~FrmProgram() override;

  void ShowRow(const ProgramRow& row);
  // Shows no row, and why: the row shown is no longer in the list.
  void ShowNothing(const std::string& why);
  // The serial number of the row of the list shown (the container's while one of its
  // programs is open); 0 for none.
  std::uint64_t Serial() const { return serial_; }

  // Sizes and places the window inside the available part of its owner's screen, beside
  // or over its owner, at most as large as its content needs.
  void FitIntoScreen();

  // What is shown: the 256 x 192 picture (null without a screen) and the listing in the
  // escape form (empty without a program).
  const QImage& Picture() const { return picture_; }
  // The running screen (null until the run ended with one).
  const QImage& RunningPicture() const { return runningPicture_; }
  const std::string& ListingInEscapeForm() const { return listingText_; }

  // The save dialog of "Save picture..." and "Save as tape sound..."; tests give one that
  // answers from a script.
  void SetFileDialog(std::unique_ptr<clsCDEx> dialog);

  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const ProgramRow& row);
  // The saved screen, the running screen and the listing in a row; the listing beside the
  // two screens one above the other; or all three one under the other.
  enum class Arrangement { kInARow, kListingBeside, kStacked };
  void ArrangePanes(Arrangement arrangement);
  // The arrangement for the scrolled part at that width, and taking it.
  Arrangement ArrangementFor(int scrollWidth) const;
  void FitArrangement();
  // Scrolls the listing for a key that does so; false for any other key.
  bool ScrollListing(const QKeyEvent& event);
  void Copy_Listing_Click();
  ListingMarkup ChosenMarkup() const;
  void Save_Picture_Click();
  void Save_Running_Picture_Click();
  void SavePicture(const QImage& picture, const std::string& proposedName);
  // Runs the program shown off the window's thread; only the newest run's result is shown.
  void StartRun();
  void RunDone(std::uint64_t generation, RowRun run);
  void Save_Tape_Sound_Click();
  // Tells a chosen file that a save must not replace (CheckSaveTarget); true then.
  bool RefusedAsProtected(const std::string& path);
  // Decodes the recording of the row shown off the window's thread; the newest row asked
  // for waits while one is decoded, and only the row still shown takes the result.
  void ReadRecording(const RowOrigin& origin, std::uint64_t generation);
  void RecordingRead(std::uint64_t generation, ProgramRow read);
  void Open_Inner_Click();
  void Back_To_Container_Click();

  UserPrompt& prompt_;
  std::unique_ptr<clsCDEx> fileDialog_;
  std::string pictureName_;  // proposed name of the PNG file
  QImage picture_;
  QImage runningPicture_;
  std::string listingText_;
  BasicListing shownListing_;  // shown, for "Copy listing" in the markup chosen
  std::uint64_t serial_ = 0;
  // The container shown, whose programs open; and the containers to go back to, the one
  // a program shown was chosen from last.
  std::optional<ProgramRow> shownContainer_;
  std::vector<ProgramRow> back_;
  ProgramRow shown_;

  struct RecordingReader;
  std::shared_ptr<RecordingReader> recordingReader_;
  std::uint64_t shownGeneration_ = 0;
  bool readingRecording_ = false;
  std::optional<std::pair<RowOrigin, std::uint64_t>> nextRecording_;
  std::unique_ptr<RunQueue> runs_;
  std::uint64_t runGeneration_ = 0;
  bool shownIsProgram_ = false;

  QScrollArea* scroll_ = nullptr;
  QGridLayout* grid_ = nullptr;
  Arrangement arrangement_ = Arrangement::kInARow;
  bool arrangedWithRun_ = false;
  QWidget* programPane_ = nullptr;
  QWidget* innerPane_ = nullptr;
  std::array<QLabel*, kColumnCount> fields_{};
  QWidget* savedBox_ = nullptr;
  QLabel* screen_ = nullptr;
  QLabel* screenNote_ = nullptr;
  QWidget* runningBox_ = nullptr;
  QLabel* running_ = nullptr;
  QLabel* runningOutcome_ = nullptr;
  QPushButton* saveRunningPicture_ = nullptr;
  ListingView* listing_ = nullptr;
  QLabel* listingNote_ = nullptr;
  QTreeWidget* inner_ = nullptr;
  QLabel* innerNote_ = nullptr;
  QPushButton* openInner_ = nullptr;
  QPushButton* backToContainer_ = nullptr;
  QPushButton* copyListing_ = nullptr;
  QComboBox* listingMarkup_ = nullptr;
  QPushButton* savePicture_ = nullptr;
  QPushButton* saveTapeSound_ = nullptr;
  QPlainTextEdit* tapeReport_ = nullptr;
};

}  // namespace brannoc::gui
