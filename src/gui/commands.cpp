#include "gui/commands.h"

#include <algorithm>

#include "gui/add_dialog.h"
#include "gui/audit_window.h"
#include "gui/database_model.h"
#include "gui/edit_dialog.h"
#include "gui/export_web_command.h"
#include "gui/export_xml_command.h"
#include "gui/file_list_view.h"
#include "gui/import_command.h"
#include "gui/main_window.h"
#include "gui/program_look.h"
#include "gui/run_menu.h"
#include "gui/save_dialog.h"
#include "gui/screen_gallery.h"
#include "gui/verify_window.h"

namespace brannoc::gui {

using namespace Qt::Literals::StringLiterals;

VerifyHooks MainWindowVerifyHooks(MainWindow& window) {
  VerifyHooks hooks;
  // HideList/ShowList rather than a bulk change: the DOS-name questions come in between
  // and must take input.
  hooks.hideMainList = [&window] { window.HideList(); };
  hooks.showMainList = [&window] { window.ShowList(); };
  hooks.removeItems = [&window](const std::function<void()>& removal) {
    // The waiting panel shows in the list's place while many rows go.
    window.RunBulkChange(removal);
    // The label never shows a number of rows the list does not have.
    window.RefreshItemCount();
  };
  return hooks;
}

ImportHooks MainWindowImportHooks(MainWindow& window) {
  ImportHooks hooks;
  hooks.sort = &window.Sort();
  hooks.runBulkChange = [&window](const std::function<void()>& change) { window.RunBulkChange(change); };
  hooks.progress = [&window](std::uint64_t done, std::uint64_t total) { window.ShowShare(done, total); };
  hooks.refreshItemCount = [&window] { window.RefreshItemCount(); };
  hooks.prompt = &window.Prompt();
  hooks.places = window.Places();
  return hooks;
}

namespace {

// A save or an export runs behind the waiting panel once it tells its progress.
WriteRunner LongWriteRunner(MainWindow& window) {
  return [&window](const std::function<void(const WriteProgress&)>& write) { window.RunLongRead(write); };
}

}  // namespace

void WireCommands(MainWindow& window) {
  window.SetCommandHandler(MainWindow::Command::Look, [&window] { Look_Click(window); });

  window.SetCommandHandler(MainWindow::Command::Verify,
                           [&window] { RunVerifyDialog(&window, window.Database(), MainWindowVerifyHooks(window)); });

  window.SetCommandHandler(MainWindow::Command::Edit, [&window] {
    RunEditWalk(&window, window.Model(), window.SelectedPositions());
  });

  window.SetCommandHandler(MainWindow::Command::Add, [&window] {
    RunAddItem(&window, window.Model(), window.Sort(), [&window] { window.RefreshItemCount(); });
  });

  window.SetCommandHandler(MainWindow::Command::Save, [&window] {
    SaveDialogSeams seams;
    seams.places = window.Places();
    seams.runLongWrite = LongWriteRunner(window);
    RunSaveDialog(&window, window.Database(), seams);
  });

  window.SetCommandHandler(MainWindow::Command::Import, [&window] {
    Mnu_import_Click(&window, window.Database(), MainWindowImportHooks(window));
  });

  window.SetCommandHandler(MainWindow::Command::Audit, [&window] {
    auto* frm = window.findChild<AuditWindow*>(u"FrmAudit"_s);
    if (frm == nullptr) {
      AuditSeams seams;
      seams.prompt = &window.Prompt();
      seams.scannedFolders = [&window] { return window.ScannedFolders(); };
      // The row becomes the list's current row, which the program window follows.
      seams.openProgram = [&window](std::uint64_t serial) {
        const std::vector<DatabaseItem>& items = window.Database().Items();
        const auto found = std::find_if(items.begin(), items.end(), [serial](const DatabaseItem& item) {
          return item.serial == serial;
        });
        if (found == items.end()) return false;
        const int position = static_cast<int>(found - items.begin()) + 1;
        // A row the filter hides is shown by clearing the filter.
        if (window.Model().RowOfPosition(position) < 0) window.ClearFilter();
        const QModelIndex index = window.Model().index(window.Model().RowOfPosition(position), 0);
        window.FileList().setCurrentIndex(index);
        window.FileList().scrollTo(index);
        Look_Click(window);
        return true;
      };
      frm = new AuditWindow(window.Database(), std::move(seams), &window);
    }
    frm->show();
    frm->raise();
    frm->activateWindow();
  });

  window.SetCommandHandler(MainWindow::Command::ExportXml, [&window] {
    ExportXmlHooks hooks;
    hooks.prompt = &window.Prompt();
    hooks.places = window.Places();
    hooks.runLongWrite = LongWriteRunner(window);
    Mnu_ExportXml_Click(&window, window.Database(), hooks);
  });

  window.SetCommandHandler(MainWindow::Command::ExportHtml, [&window] {
    ExportWebHooks hooks;
    hooks.prompt = &window.Prompt();
    hooks.runLongWrite = LongWriteRunner(window);
    hooks.runningScreens = [&window] { return PrepareRunningScreens(window); };
    Mnu_ExportHtml_Click(&window, window.Database(), hooks);
  });

  window.SetCommandHandler(MainWindow::Command::Screens, [&window] {
    auto* gallery = window.findChild<ScreenGallery*>(u"FrmScreens"_s);
    if (gallery == nullptr) gallery = new ScreenGallery(window.Prompt(), [&window] { Look_Click(window); }, &window);
    // The list's own model and selection, whatever the list shows them through by now.
    gallery->SetSource(window.FileList().model(), window.FileList().selectionModel());
    gallery->show();
    gallery->raise();
    gallery->activateWindow();
  });
}

}  // namespace brannoc::gui
