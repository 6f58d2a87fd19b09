#pragma once

#include "gui/verify_window.h"

namespace brannoc::gui {

class MainWindow;

// How the verification window works on the main window's list: hidden while the checks run,
// removals of items as one model reset followed by the item count.
VerifyHooks MainWindowVerifyHooks(MainWindow& window);

// Gives the main window's commands whose windows live in their own files their handlers.
void WireCommands(MainWindow& window);

}  // namespace brannoc::gui
