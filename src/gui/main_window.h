#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dat/dat_format.h"
#include "core/database/sorting.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "gui/program_places.h"
#include "gui/twips.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace brannoc::gui {

class DatabaseModel;
class DirectoryPane;
class DriveList;
class FileListView;
class FilePane;
class RunMenu;
class ScanOptionsMenu;
class WaitPanel;

// FrmAudit, the main window: the drive, directory and file panes, the scan, the working
// database list and its commands. It owns the working database; the other windows reach
// it through the accessors below.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The panes start at the places' start folder; the commands use its settings file and
  // DAT folders.
  explicit MainWindow(QWidget* parent = nullptr);
  explicit MainWindow(ProgramPlaces places, QWidget* parent = nullptr);
  ~MainWindow() override;

  WorkingDatabase& Database() { return db_; }
  DatabaseModel& Model() { return *model_; }
  // Adding commands call TurnAutoSortOff(SortState()) before they append.
  SortState& Sort() { return sort_; }
  FileListView& FileList() { return *fileList_; }
  const ProgramPlaces& Places() const { return places_; }
  // Message boxes and questions owned by this window.
  UserPrompt& Prompt() { return *prompt_; }

  // A bulk change of the working database: File_List hidden, the waiting panel in its place
  // and drawn, the window deaf to input, change run, one model reset, the list shown again.
  // A bulk change started inside another one simply runs. Inside it, change Database()
  // directly, not through Model().
  // A change that can be stopped shows the waiting panel's "Cancel" button, which takes
  // clicks, and Escape does the same; the change asks StopRequested() where it may stop.
  void RunBulkChange(const std::function<void()>& change, bool stoppable = false);
  bool StopRequested() const { return stopRequested_; }
  // Work that only reads the database (a save): it runs as it is, and from the first time it
  // tells how far it got through a large whole (as many rows as make a sort wait), File_List
  // gives way to the waiting panel with that progress, the window deaf to input, until the
  // work ends. So questions it asks before that are answered as usual.
  void RunLongRead(const std::function<void(const WriteProgress&)>& work);
  // Long work that only reads the database and can be stopped (every row's program run):
  // File_List gives way to the waiting panel with its bar and "Cancel" (Escape does the
  // same), the window deaf to other input; the rows and the selection stay as they are. The
  // work shows its progress with ShowProgress and asks StopRequested().
  void RunStoppableRead(const std::function<void()>& work);
  // The two halves of a bulk change for work that asks the user in between (the window
  // then takes input): HideList hides File_List, shows the waiting panel, draws it and
  // begins the model reset; ShowList ends the reset and shows the list. Pairs may nest;
  // only the outermost pair acts.
  void HideList() { HideList(true); }
  void ShowList();
  // While the list is hidden: shows how far the work got and lets the panel be redrawn, at
  // most a few times a second (always for the last step and when forced). No user input is
  // taken but the stop of a change that can be stopped.
  void ShowProgress(std::size_t done, std::size_t total, bool force = false);
  // The same for a part of a whole (bytes of a file), shown in per cent.
  void ShowShare(std::uint64_t done, std::uint64_t total);
  bool Busy() const { return busy_; }

  // Writes Item_Count from the number of rows ("N of M Items. " while a filter is set).
  void RefreshItemCount();
  // The filter box (Ctrl+F): the list shows only the rows its text keeps. ClearFilter
  // empties it, so that every row is shown again.
  void ClearFilter();
  // The positions (1-based, ascending) of the selected rows.
  std::vector<int> SelectedPositions() const;
  // The position of the current row; 0 when there is none.
  int CurrentPosition() const;

  // The commands whose windows come from elsewhere. Giving a command its handler enables
  // its controls; "Edit this Entry..." and "Look at this program..." (also a double click
  // on a row) are still enabled only when a row is current.
  enum class Command { Verify, Save, Import, Edit, Add, ExportXml, Look, Audit, ExportHtml, Screens };
  void SetCommandHandler(Command command, std::function<void()> handler);

  // The directory the next scan reads: empty until the directory pane changes.
  const std::string& ScanDirectory() const { return scanDirectory_; }
  // The folders scanned into the list since it was last replaced by a scan, in order.
  const std::vector<std::string>& ScannedFolders() const { return scannedFolders_; }

  // Test hook: called during a scan after each file with the number of files done, before
  // the scan asks whether to go on.
  void SetScanFileHook(std::function<void(std::size_t done)> hook) { scanFileHook_ = std::move(hook); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  // Help -> "About Brannoc" (F1): the version, the licence and where the package keeps its files.
  void ShowAbout();
  void Form_Initialize();
  void Init_File_List();
  void Form_Resize();
  void FitDesignSize();

  void Drive1_Change(const std::string& drive);
  void Dir1_Change();
  void Filters_Click();
  void Do_Scan_Click();
  void ADD2DB_Click();
  void Command2_Click();
  void ShowPopup(const QPoint& globalPos);
  void Delete_Selected();
  void Mnu_New_DB_Click();
  void Mnu_Zlen_Click();
  void Mun_Ezxname_Click();
  void File_List_ColumnClick(int column);
  void Fit_Sort_Column();
  // RunBulkChange, or with reset false the same without the model reset, for a change that
  // tells the views itself which rows moved.
  void RunBehindWaitPanel(const std::function<void()>& change, bool stoppable, bool reset);
  // From its making to its end: the waiting panel in File_List's place, the window deaf to
  // input but the stop (when stoppable), the wait cursor.
  class BusyScope;
  void HideList(bool reset);
  void ShowProgressOf(std::uint64_t done, std::uint64_t total, bool force, bool share);
  void FitLengthColumn();

  Twips twips_;
  ProgramPlaces places_;
  WorkingDatabase db_;
  SortState sort_;
  std::unique_ptr<UserPrompt> prompt_;
  DatabaseModel* model_ = nullptr;
  std::string scanDirectory_;
  std::vector<std::string> scannedFolders_;
  bool designSizeFitted_ = false;
  bool busy_ = false;      // input refused
  bool stopRequested_ = false;
  std::function<void(std::size_t)> scanFileHook_;
  int hiddenDepth_ = 0;    // open HideList calls
  bool resetOpen_ = false;  // the outermost HideList began a model reset
  bool listHadFocus_ = false;
  QElapsedTimer progressClock_;
  std::array<std::function<void()>, 10> handlers_;

  QWidget* shape1_ = nullptr;
  QLabel* itemCount_ = nullptr;
  DriveList* drive1_ = nullptr;
  DirectoryPane* dir1_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  QPushButton* doScan_ = nullptr;
  QCheckBox* add2db_ = nullptr;
  QComboBox* filters_ = nullptr;
  FilePane* scanDir_ = nullptr;
  QWidget* filePaneBox_ = nullptr;  // Shape2 copy 2
  WaitPanel* back_ = nullptr;
  FileListView* fileList_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* kbBuffer_ = nullptr;
  QLineEdit* filterBox_ = nullptr;

  QAction* mnuNewDb_ = nullptr;
  QAction* mnuImport_ = nullptr;
  QAction* mnuExportXml_ = nullptr;
  QAction* mnuExportHtml_ = nullptr;
  QAction* mnuScreens_ = nullptr;
  QAction* mnuAudit_ = nullptr;
  QAction* mnuAbout_ = nullptr;
  QAction* mnuZlen_ = nullptr;
  QAction* munEzxname_ = nullptr;
  ScanOptionsMenu* scanOptions_ = nullptr;
  RunMenu* runMenu_ = nullptr;
  QAction* mnuQuit_ = nullptr;
  QMenu* popup1_ = nullptr;
  QAction* popupDel_ = nullptr;
  QAction* popupEdit_ = nullptr;
  QAction* popAdd_ = nullptr;
  QAction* popLook_ = nullptr;
};

}  // namespace brannoc::gui
