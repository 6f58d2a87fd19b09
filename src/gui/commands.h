#pragma once

namespace brannoc::gui {

class MainWindow;

// Gives the main window's commands whose windows live in their own files their handlers.
void WireCommands(MainWindow& window);

}  // namespace brannoc::gui
