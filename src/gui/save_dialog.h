#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/dat/dat_format.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "gui/program_places.h"
#include "gui/twips.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brannoc::gui {

class clsCDEx;

inline constexpr const char* kSaveDialogTitle = "Save your database as ...";

// What the save dialog may be given instead of its own parts. Every member may be left empty.
struct SaveDialogSeams {
  // The file dialog (not owned); nullptr: the dialog's own, over the platform's dialogs.
  clsCDEx* fileDialog = nullptr;
  // The messages and questions (not owned); nullptr: message boxes owned by the dialog.
  UserPrompt* prompt = nullptr;
  // Where Datainfos.ini lies and where the file dialog opens; an empty settings file: the
  // running program's places.
  ProgramPlaces places;
  // Runs the write of a DAT file, which tells its progress to the function it is given
  // (MainWindow::RunLongRead: the waiting panel for a large list); empty: the write runs as
  // it is.
  WriteRunner runLongWrite = {};
};

// Save_Datas: the credits of a DAT file, the file name, and the DAT file written from the
// working database; the credits are remembered in Datainfos.ini, from which "Retrive the
// last config." fills the boxes again. It stays open after saving.
class Save_Datas : public QDialog {
  Q_OBJECT

 public:
  Save_Datas(const WorkingDatabase& db, SaveDialogSeams seams = {}, QWidget* owner = nullptr);
  ~Save_Datas() override;

  // The credits as the boxes hold them now.
  DatCredits Credits() const;
  // The settings file this dialog reads and writes.
  const std::string& SettingsPath() const { return settingsPath_; }

 private:
  void BuildControls();
  void Form_Load();
  void OK_Click();
  void Get_Ini_Click();
  void Exit_Click();
  void ShowCredits(const DatCredits& credits);
  clsCDEx& OpenDialog();
  UserPrompt& Prompt();

  const WorkingDatabase& db_;
  SaveDialogSeams seams_;
  ProgramPlaces places_;
  std::string settingsPath_;
  Twips twips_;
  std::unique_ptr<clsCDEx> ownDialog_;
  std::unique_ptr<UserPrompt> ownPrompt_;

  std::array<QWidget*, 10> credit_{};  // Credit(0) to Credit(9); Credit(6) is multi-line
  QComboBox* emulators_ = nullptr;
  QCheckBox* noTag_ = nullptr;
  QLabel* comment_ = nullptr;
  // In the comment line's place while a long save tells its progress: the dialog covers the
  // main window's waiting panel.
  QProgressBar* saveProgress_ = nullptr;
  QPushButton* getIni_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* exit_ = nullptr;
};

// "Save Database ...": opens Save_Datas modally over db and waits until it is closed.
void RunSaveDialog(QWidget* owner, const WorkingDatabase& db, const SaveDialogSeams& seams = {});

}  // namespace brannoc::gui
