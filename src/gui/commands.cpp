#include "gui/commands.h"

#include "gui/add_dialog.h"
#include "gui/database_model.h"
#include "gui/edit_dialog.h"
#include "gui/export_xml_command.h"
#include "gui/file_list_view.h"
#include "gui/import_command.h"
#include "gui/main_window.h"
#include "gui/program_look.h"
#include "gui/save_dialog.h"
#include "gui/verify_window.h"

namespace brannoc::gui {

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
    ImportHooks hooks;
    hooks.sort = &window.Sort();
    hooks.runBulkChange = [&window](const std::function<void()>& change) { window.RunBulkChange(change); };
    hooks.progress = [&window](std::uint64_t done, std::uint64_t total) { window.ShowShare(done, total); };
    hooks.refreshItemCount = [&window] { window.RefreshItemCount(); };
    hooks.prompt = &window.Prompt();
    hooks.places = window.Places();
    Mnu_import_Click(&window, window.Database(), hooks);
  });

  window.SetCommandHandler(MainWindow::Command::ExportXml, [&window] {
    ExportXmlHooks hooks;
    hooks.prompt = &window.Prompt();
    hooks.places = window.Places();
    hooks.runLongWrite = LongWriteRunner(window);
    Mnu_ExportXml_Click(&window, window.Database(), hooks);
  });
}

}  // namespace brannoc::gui
