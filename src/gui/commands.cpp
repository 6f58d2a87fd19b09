#include "gui/commands.h"

#include "gui/database_model.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "gui/verify_window.h"

namespace brannoc::gui {

void WireCommands(MainWindow& window) {
  window.SetCommandHandler(MainWindow::Command::Verify, [&window] {
    VerifyHooks hooks;
    hooks.prompt = &window.Prompt();
    // HideList/ShowList rather than a bulk change: the DOS-name questions come in between
    // and must take input.
    hooks.hideMainList = [&window] { window.HideList(); };
    hooks.showMainList = [&window] { window.ShowList(); };
    hooks.removeItems = [&window](const std::function<void()>& removal) { window.Model().ResetWith(removal); };
    RunVerifyDialog(&window, window.Database(), hooks);
  });
}

}  // namespace brannoc::gui
