/*
 * Builds the dialog that takes a DAT file's credits, asks for a file name and writes the working
 * database there. BuildControls places the widgets and records each credit box in credit_ at its
 * CreditBox position. Form_Load then fills the boxes with defaults, ShowCredits writes a
 * DatCredits into them and Credits reads one back. OK_Click takes the credits once and loops on
 * the file dialog until the save no longer asks for another name; it runs the write through the
 * seams' runner with a progress bar and replays the save's messages afterwards. The file dialog
 * and prompt come from the seams when given; otherwise the dialog makes its own on first use and
 * owns them.
 */
#include "gui/save_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "core/dat/datainfos.h"
#include "core/dat/save_database.h"
#include "core/zx81/paths.h"
#include "gui/app_settings.h"
#include "gui/deferred_tells.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_prompt.h"
#include "gui/file_dialogs.h"

namespace brannoc::gui {

namespace {

using namespace Qt::StringLiterals;

// Captions beside boxes: right-aligned so they end against their box, top-aligned so a caption
// lines up with the first line of a multi-line box.
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

// Positions in credit_. BuildControls stores each box at its value, and Credits and ShowCredits
// read by the same names, so kAuthor to kDate must keep the order of the captions loop (0 to 5),
// and the largest value must stay below the array's size of 10.
enum CreditBox : std::size_t {
  kAuthor = 0,
  kEmail = 1,
  kHomePage = 2,
  kUrl = 3,
  kVersion = 4,
  kDate = 5,
  kComment = 6,
  kDatVersion = 7,
  kPlugin = 8,
  kEmulatorVersion = 9
};

// Reads whichever of the two box kinds credit_ holds; any other widget, or a null slot, reads as
// an empty string, so an unbuilt box gives an empty credit.
QString BoxText(const QWidget* box) {
  if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(box)) return text->toPlainText();
  return {};
}

// Tries both kinds; a widget of neither kind is left untouched, so the call quietly does nothing
// for it.
void SetBoxText(QWidget* box, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) SetLineText(line, QText(text));
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->setPlainText(QText(text));
}

}  // namespace

Save_Datas::Save_Datas(const WorkingDatabase& db, SaveDialogSeams seams, QWidget* owner)
    : QDialog(owner), db_(db), seams_(std::move(seams)), twips_(Twips::OfPrimaryScreen()) {
  // An empty settings file in the seams means no places were given, and the running program's
  // places are used instead; settingsPath_ is taken afterwards so that it follows whichever was
  // chosen.
  places_ = seams_.places.settingsFile.empty() ? RunningProgramPlaces() : seams_.places;
  settingsPath_ = places_.settingsFile;
  setObjectName(u"Save_Datas"_s);
  setWindowTitle(u"Save your database under RomCenter v2.5 release."_s);
  // BuildControls must come first: Form_Load and ShowCredits write through credit_, emulators_ and
  // noTag_, which stay null until the widgets exist.
  BuildControls();
  Form_Load();
}

Save_Datas::~Save_Datas() = default;

void Save_Datas::BuildControls() {
  const Twips& t = twips_;
  setFont(DialogFont(u"MS Sans Serif"_s, 8, false));
  MakeFixedDialog(this, QSize(t.X(8700), t.Y(5580)));

  auto* banner = new QLabel(u"RomCenter v2.50 ZX81 - Database."_s, this);
  banner->setObjectName(u"Banner"_s);
  banner->setAlignment(Qt::AlignCenter);
  banner->setFont(DialogFont(u"Tahoma"_s, 12, true));
  SetTextColours(banner, QColor(255, 128, 0), QColor(0, 128, 0));
  banner->setGeometry(t.Rect(0, 0, 8700, 480));

  // Every box shares the object name "Credit", so a box is found by its "index" property and its
  // slot in credit_, both set here from the CreditBox position.
  const auto lineBox = [&](QWidget* parent, std::size_t index, const QRect& place) {
    QLineEdit* box = PlaceLineEdit(parent, u"Credit"_s, place);
    box->setProperty("index", static_cast<int>(index));
    credit_[index] = box;
    return box;
  };

  QGroupBox* credit = PlaceFrame(this, u"Frame1"_s, u"CREDIT"_s, t.Rect(90, 570, 4800, 3900));
  const char16_t* captions[] = {u"Author:", u"Email:", u"Home Page:", u"URL:", u"Version:", u"Date:"};
  // The loop index doubles as the CreditBox index, since the captions run kAuthor to kDate. Rows
  // are 360 units apart from 270, and each caption sits 30 lower than its box: i = 2 (Home Page)
  // puts the box at 990 and its caption at 1020.
  for (std::size_t i = 0; i < std::size(captions); ++i) {
    const double top = 270 + 360.0 * static_cast<double>(i);
    PlaceLabel(credit, QString::fromUtf16(captions[i]), t.Rect(90, top + 30, 990, 225), kRight);
    lineBox(credit, i, t.Rect(1140, top, 3540, 285));
  }
  PlaceLabel(credit, u"Comment:"_s, t.Rect(90, 2460, 990, 225), kRight);
  // The comment is the only multi-line box; lineBox makes only QLineEdit boxes, so this one is
  // registered at kComment by hand.
  QPlainTextEdit* comment = PlaceTextBox(credit, u"Credit"_s, t.Rect(1140, 2430, 3540, 1350));
  comment->setProperty("index", static_cast<int>(kComment));
  credit_[kComment] = comment;

  QGroupBox* dat = PlaceFrame(this, u"Frame2"_s, u"DAT."_s, t.Rect(4980, 570, 3630, 1410));
  PlaceLabel(dat, u"Version:"_s, t.Rect(90, 300, 810, 225), kRight);
  // Shown but not editable. Credits reads the plug-in box back, but never the DAT version box.
  lineBox(dat, kDatVersion, t.Rect(960, 270, 2550, 285))->setEnabled(false);
  PlaceLabel(dat, u"Plug-in:"_s, t.Rect(90, 660, 810, 225), kRight);
  lineBox(dat, kPlugin, t.Rect(960, 630, 2550, 285))->setEnabled(false);
  PlaceLabel(dat, u"Split=0"_s, t.Rect(240, 1050, 1200, 225));
  PlaceLabel(dat, u"Merge=0"_s, t.Rect(1860, 1050, 1200, 225));

  QGroupBox* emulator = PlaceFrame(this, u"Frame3"_s, u"EMULATOR"_s, t.Rect(4980, 2070, 3630, 1440));
  PlaceLabel(emulator, u"Refname:"_s, t.Rect(120, 270, 1200, 225));
  emulators_ = new QComboBox(emulator);
  emulators_->setObjectName(u"Emulators"_s);
  // Editable without insertion: a typed name outside the list is what currentText returns, but it
  // never joins the choices.
  emulators_->setEditable(true);
  emulators_->setInsertPolicy(QComboBox::NoInsert);
  emulators_->setGeometry(t.Rect(120, 510, 3390, 315));
  PlaceLabel(emulator, u"Version:"_s, t.Rect(90, 990, 810, 225), kRight);
  lineBox(emulator, kEmulatorVersion, t.Rect(960, 960, 2550, 285));

  noTag_ = new QCheckBox(u"Please don't tag my database with \"Created With Brannoc ...\" !"_s, this);
  noTag_->setObjectName(u"No_TAG"_s);
  noTag_->setGeometry(t.Rect(90, 4560, 8520, 315));

  // The progress bar is given the comment label's exact place and stays hidden until a save
  // reports progress.
  comment_ = PlaceLabel(this, QString(), t.Rect(90, 4980, 2520, 450));
  comment_->setObjectName(u"comment"_s);
  saveProgress_ = new QProgressBar(this);
  saveProgress_->setObjectName(u"SaveProgress"_s);
  saveProgress_->setGeometry(comment_->geometry());
  saveProgress_->hide();
  getIni_ = PlaceButton(this, u"Get_Ini"_s, u"Retrive the last config."_s, t.Rect(2790, 4980, 1860, 450));
  getIni_->setToolTip(u"Stored in the \"Datainfos.ini\" file."_s);
  ok_ = PlaceButton(this, u"Ok"_s, u"Save the DAT file."_s, t.Rect(4770, 4980, 1860, 450));
  exit_ = PlaceButton(this, u"Exit"_s, u"Exit..."_s, t.Rect(6750, 4980, 1860, 450));
  connect(getIni_, &QPushButton::clicked, this, [this] { Get_Ini_Click(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OK_Click(); });
  // Exit is the cancel button: Escape and the close box leave the same way.
  connect(exit_, &QPushButton::clicked, this, [this] { Exit_Click(); });
  WidenToFitLabels(this);
}

void Save_Datas::Form_Load() {
  // Recall is offered only when the settings file exists now; OK_Click checks again after each
  // save.
  getIni_->setEnabled(FileExists(settingsPath_));
  comment_->setText(u"Comment:\r\n"_s);
  for (const std::string_view name : kEmulatorNames) emulators_->addItem(QText(name));
  // The last listed emulator name is chosen first; ShowCredits then sets the default credits'
  // emulator name over it.
  emulators_->setCurrentIndex(emulators_->count() - 1);

  const DatCredits defaults = DefaultDatCredits();
  ShowCredits(defaults);
  // ShowCredits never fills the emulator version or the DAT version, so they are set here once; a
  // later recall leaves both as they stand.
  SetBoxText(credit_[kEmulatorVersion], defaults.emulatorVersion);
  SetBoxText(credit_[kDatVersion], "2.50");
}

void Save_Datas::ShowCredits(const DatCredits& credits) {
  SetBoxText(credit_[kAuthor], credits.author);
  SetBoxText(credit_[kEmail], credits.email);
  SetBoxText(credit_[kHomePage], credits.homePage);
  SetBoxText(credit_[kUrl], credits.url);
  SetBoxText(credit_[kVersion], credits.version);
  SetBoxText(credit_[kDate], credits.date);
  SetBoxText(credit_[kComment], credits.comment);
  // On an editable combo box this puts the name in the edit field even when it is not one of the
  // listed choices.
  emulators_->setCurrentText(QText(credits.emulatorName));
  // A long name shows its beginning.
  emulators_->lineEdit()->setCursorPosition(0);
  SetBoxText(credit_[kPlugin], credits.plugin);
  noTag_->setChecked(credits.noTag);
}

DatCredits Save_Datas::Credits() const {
  DatCredits credits;
  credits.author = StdText(BoxText(credit_[kAuthor]));
  credits.email = StdText(BoxText(credit_[kEmail]));
  credits.homePage = StdText(BoxText(credit_[kHomePage]));
  credits.url = StdText(BoxText(credit_[kUrl]));
  credits.version = StdText(BoxText(credit_[kVersion]));
  credits.date = StdText(BoxText(credit_[kDate]));
  credits.comment = StdText(BoxText(credit_[kComment]));
  credits.emulatorName = StdText(emulators_->currentText());
  credits.emulatorVersion = StdText(BoxText(credit_[kEmulatorVersion]));
  credits.plugin = StdText(BoxText(credit_[kPlugin]));
  credits.noTag = noTag_->isChecked();
  return credits;
}

// The seams' dialog wins; otherwise one is made on the first save and reused on every later one,
// including each turn of OK_Click's loop.
clsCDEx& Save_Datas::OpenDialog() {
  if (seams_.fileDialog) return *seams_.fileDialog;
  if (!ownDialog_) ownDialog_ = std::make_unique<clsCDEx>();
  return *ownDialog_;
}

UserPrompt& Save_Datas::Prompt() {
  if (seams_.prompt) return *seams_.prompt;
  if (!ownPrompt_) ownPrompt_ = std::make_unique<DialogPrompt>(this);
  return *ownPrompt_;
}

void Save_Datas::OK_Click() {
  // Taken once, before the loop: a "choose again" reuses exactly these credits, whatever the boxes
  // hold by then.
  const DatCredits credits = Credits();
  for (;;) {
    clsCDEx& dialog = OpenDialog();
    PrepareDatDialog(dialog, kSaveDialogTitle, this, places_);
    dialog.ShowSave();
    const std::string path = dialog.Filename();
    // An empty name means the file dialog was cancelled: nothing is written and the recall button
    // keeps its state.
    if (path.empty()) return;
    // The overwrite question, the protected-file message and the write failures are told
    // by the save itself; its messages wait until the list is back.
    DeferredTells deferred(Prompt());
    SaveOutcome outcome;
    const auto write = [&](const WriteProgress& progress) {
      outcome = SaveDatabaseAs(path, settingsPath_, credits, db_, deferred,
                               [&](std::uint64_t done, std::uint64_t total) {
                                 // Drawn when the runner lets the windows redraw.
                                 saveProgress_->setMaximum(static_cast<int>(std::min<std::uint64_t>(total, INT_MAX)));
                                 saveProgress_->setValue(static_cast<int>(std::min(done, total)));
                                 saveProgress_->show();
                                 // The runner's own progress function, when it gave one, hears the
                                 // same counts.
                                 if (progress) progress(done, total);
                               });
      // Hidden once the save returns, whether or not it wrote the file.
      saveProgress_->hide();
    };
    RunWrite(seams_.runLongWrite, write);
    deferred.Replay();
    // The save asked for another file name: the file dialog opens again with the same credits.
    if (outcome.status == SaveStatus::ChooseAgain) continue;
    // Credits are remembered only after the DAT file was actually saved.
    if (outcome.status == SaveStatus::Saved) RememberSavedCredits(credits, Prompt());
    // Whatever became of the DAT file, there is something to recall only when a settings
    // file stands there now: written this time, or kept from before.
    getIni_->setEnabled(FileExists(settingsPath_));
    return;
  }
}

void Save_Datas::Get_Ini_Click() {
  // The emulator version is not remembered: its box keeps what it holds.
  ShowCredits(ReadDatainfos(settingsPath_, Prompt()));
}

// Closes the dialog as cancelled, which ends RunSaveDialog's exec.
void Save_Datas::Exit_Click() { reject(); }

// The dialog lives on the stack for the length of exec, so any file dialog or prompt it made for
// itself is destroyed when it closes.
void RunSaveDialog(QWidget* owner, const WorkingDatabase& db, const SaveDialogSeams& seams) {
  Save_Datas dialog(db, seams, owner);
  CentreOnScreen(&dialog);
  dialog.exec();
}

}  // namespace brannoc::gui
