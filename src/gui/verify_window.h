#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>
#include <string_view>

#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "core/verify/report_row.h"
#include "core/verify/verification_run.h"
#include "gui/twips.h"

class QAction;
class QMenu;
class QPushButton;
class QTabBar;
class QTreeView;
class QTreeWidget;

namespace brannoc::gui {

class ReportListModel;

// What the verification window needs from its owner. Every member may be left empty.
struct VerifyHooks {
  // Puts the DOS-name questions; nullptr: input dialogs owned by the verification window.
  UserPrompt* prompt = nullptr;
  // Called once before the questions and once after the last check: the owner hides its list
  // of the working database (its waiting panel in its place) and shows it again, ending with
  // one model reset, as names and icons changed. The questions come in between, so the owner
  // must not refuse input meanwhile; the window itself takes none while the checks run.
  std::function<void()> hideMainList;
  std::function<void()> showMainList;
  // "Delete selected." runs its removal of working-database items through this, so that the
  // owner can wrap it in one model reset and refresh its item count.
  std::function<void(const std::function<void()>& removal)> removeItems;
};

// The small LED pictures of the progress list: "ON" bright, "OFF" dark; null for other keys.
QPixmap LedPixmap(std::string_view key);

// Verify_database: the verification window. The questions and the four checks run while it
// opens (Form_Load); then it shows the progress list with the counts, the tab strip and the
// report list of the selected tab, and deletes reported items on request.
class Verify_database : public QDialog {
  Q_OBJECT

 public:
  Verify_database(WorkingDatabase& db, VerifyHooks hooks, QWidget* owner = nullptr);
  ~Verify_database() override;

  // Shows the window, asks the DOS-name questions, runs the checks with the progress list
  // following them, fills the report lists and selects tab 1. Called once, before exec().
  void Form_Load();

  // The list "Delete selected." acts on; set by every right-button press on a report list.
  ReportId TargetReport() const { return targetReport_; }
  // What the run found; the report lists as they stand (after deletions, after Exit).
  const VerificationResult& Result() const { return result_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void Init_TestPfiles();
  void FitProgressRows();
  void WidenToFitTexts();
  void FitTabCaptions();
  void WidenReportColumn(QTreeView* view);
  void SetLed(int row, std::string_view key);
  void Redraw();
  void ResetReports(const std::function<void()>& change);
  void TabStrip1_Click();
  void Report_MouseDown(ReportId list, const QPoint& globalPos);
  void PoPup_del_Click();
  void Command1_Click();

  WorkingDatabase& db_;
  VerifyHooks hooks_;
  Twips twips_;
  VerificationResult result_;
  ReportId targetReport_ = ReportId::Report;
  bool running_ = false;

  QTreeWidget* testPfiles_ = nullptr;
  QTabBar* tabStrip1_ = nullptr;
  std::array<QTreeView*, kReportListCount> reports_{};
  std::array<ReportListModel*, kReportListCount> models_{};
  QPushButton* command1_ = nullptr;
  QMenu* popup1_ = nullptr;
  QAction* popupDel_ = nullptr;
};

// "Verify Database.": opens the verification window over owner, runs it, and returns when
// it has closed. The owner moves the keyboard focus to its KB_buffer before calling.
void RunVerifyDialog(QWidget* owner, WorkingDatabase& db, const VerifyHooks& hooks);

}  // namespace brannoc::gui
