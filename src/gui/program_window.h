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

#include "core/database/working_database.h"
#include "core/program/basic_listing.h"
#include "core/program/listing_markup.h"
#include "core/program/screen.h"
#include "core/user_prompt.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace brannoc::gui {

class clsCDEx;

// What the window shows for one row: its six fields and its program's bytes, or why it has
// none (a row imported from a DAT file has no file).
struct ProgramRow {
  std::array<std::string, kColumnCount> fields;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string noBytesReason;
};

// The screen as a 256 x 192 picture, black ink on white paper as the ZX81 showed it.
QImage ScreenImage(const ZX81Screen& screen);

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
// listing and to save the picture. It stays open beside the main window and shows whatever
// row it is given next.
class FrmProgram : public QWidget {
  Q_OBJECT

 public:
  explicit FrmProgram(UserPrompt& prompt, QWidget* owner = nullptr);
  ~FrmProgram() override;

  void ShowRow(const ProgramRow& row);

  // What is shown: the 256 x 192 picture (null without a screen) and the listing in the
  // escape form (empty without a program).
  const QImage& Picture() const { return picture_; }
  const std::string& ListingInEscapeForm() const { return listingText_; }

  // The save dialog of "Save picture..."; tests give one that answers from a script.
  void SetFileDialog(std::unique_ptr<clsCDEx> dialog);

 private:
  void Copy_Listing_Click();
  ListingMarkup ChosenMarkup() const;
  void Save_Picture_Click();

  UserPrompt& prompt_;
  std::unique_ptr<clsCDEx> fileDialog_;
  std::string pictureName_;  // proposed name of the PNG file
  QImage picture_;
  std::string listingText_;
  BasicListing shownListing_;  // shown, for "Copy listing" in the markup chosen

  std::array<QLabel*, kColumnCount> fields_{};
  QLabel* screen_ = nullptr;
  QLabel* screenNote_ = nullptr;
  ListingView* listing_ = nullptr;
  QLabel* listingNote_ = nullptr;
  QPushButton* copyListing_ = nullptr;
  QComboBox* listingMarkup_ = nullptr;
  QPushButton* savePicture_ = nullptr;
};

}  // namespace brannoc::gui
