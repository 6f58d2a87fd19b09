#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/dat/atomic_file.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace brannoc::gui {

class AuditListModel;

// What the comparison window needs from its owner; the choosers are seams for tests.
struct AuditSeams {
  // Tells failures and outcomes (not owned); nullptr: message boxes of the window's own.
  UserPrompt* prompt = nullptr;
  // Give the path chosen, or an empty one when the user cancelled; each opens at start (the
  // folder that kind of choice used last, with the proposed name for the fixdat). Empty:
  // the platform's file dialogs.
  using Chooser = std::function<std::string(QWidget* owner, const QString& start)>;
  Chooser chooseCatalogueFile;
  Chooser chooseCatalogueFolder;
  Chooser chooseFixdatFile;
  Chooser chooseRebuildFolder;
  Chooser chooseReportFile;
  Chooser chooseCleanFolder;
  // The folders scanned into the list: a moved file keeps its path below the one that holds it.
  std::function<std::vector<std::string>()> scannedFolders;
  // Shows the row of this serial in the program window; false when the row is gone.
  std::function<bool(std::uint64_t serial)> openProgram;
};

// Files -> "Compare with a catalogue...": a published catalogue (a file, or a folder of
// them) against the working database, which it only reads. Three sortable tabs, Have,
// Missing and Unknown, with their counts; progress and Cancel while it works; the missing
// ROMs saved as a Logiqx XML datafile, the found programs copied under their catalogue
// names (or into a TorrentZip archive per game), the audit saved as CSV, and the files that
// match no ROM moved out of the collection. A double-click on a Have or Unknown row shows
// that row's program.
class AuditWindow : public QDialog {
  Q_OBJECT

 public:
  AuditWindow(const WorkingDatabase& db, AuditSeams seams, QWidget* owner = nullptr);
  ~AuditWindow() override;

  // Reads the catalogue at path and compares; the tabs then show what it found. Cancel
  // (or Escape) stops it and leaves the tabs empty.
  void Compare(const std::string& path);
  const AuditResult& Result() const { return result_; }

 protected:
  // Escape while the comparison runs stops it rather than closing the window.
  void reject() override;

 private:
  void ChooseAndCompare(bool folder);
  void ShowResult();
  void Explain();
  void SaveFixdat();
  void Rebuild();
  void SaveReport();
  // Tells a failed write; a written file's folder is remembered for that kind of choice.
  void Written(const std::string& path, const WriteResult& written, const QString& kind);
  void MoveUnknown();
  void OpenRow(const QModelIndex& index);
  void SetWorking(bool working);
  UserPrompt& Prompt();

  const WorkingDatabase& db_;
  AuditSeams seams_;
  std::unique_ptr<UserPrompt> ownPrompt_;
  AuditResult result_;
  bool working_ = false;
  bool cancelRequested_ = false;

  QLabel* catalogue_ = nullptr;
  QPushButton* openFile_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* explain_ = nullptr;
  QTableView* have_ = nullptr;
  QTableView* missing_ = nullptr;
  QTableView* unknown_ = nullptr;
  AuditListModel* haveModel_ = nullptr;
  AuditListModel* missingModel_ = nullptr;
  AuditListModel* unknownModel_ = nullptr;
  QPushButton* saveFixdat_ = nullptr;
  QPushButton* rebuild_ = nullptr;
  QCheckBox* rebuildZips_ = nullptr;
  QPushButton* saveReport_ = nullptr;
  QPushButton* moveUnknown_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace brannoc::gui
