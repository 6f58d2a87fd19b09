#pragma once

#include "gui/import_command.h"
#include "gui/verify_window.h"

namespace brannoc::gui {

class MainWindow;

// How the verification window works on the main window's list: hidden while the checks run,
// removals of items as one model reset followed by the item count.
VerifyHooks MainWindowVerifyHooks(MainWindow& window);

// How "Import a data file." works on the main window: a bulk change behind the waiting
// panel, which shows how much of the file is read.
ImportHooks MainWindowImportHooks(MainWindow& window);

// Gives the main window's commands whose windows live in their own files their handlers.
void WireCommands(MainWindow& window);

}  // namespace brannoc::gui
