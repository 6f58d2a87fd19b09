#pragma once

#include <QString>

#include "core/database/working_database.h"
#include "gui/program_window.h"

namespace brannoc::gui {

class MainWindow;

// A row as FrmProgram shows it: its fields, and its program read again through its origin
// (or why that cannot be done).
ProgramRow ProgramRowOf(const DatabaseItem& item);

// "Look at this program...": FrmProgram beside the main window, on the current row. One
// window serves: a second call shows it again; while it is open it follows the current row.
void Look_Click(MainWindow& window);

// The first lines of a row's listing as rich text for the comment column's tool tip:
// graphics as Unicode block elements, inverse video light on dark, bytes that are no
// character in the escape form. Empty when the row's program cannot be read.
QString ListingToolTip(const DatabaseItem& item);

}  // namespace brannoc::gui
