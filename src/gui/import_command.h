#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "core/dat/catalogue_import.h"
#include "core/database/sorting.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "gui/program_places.h"

namespace brannoc::gui {

class clsCDEx;

inline constexpr const char* kImportDialogTitle = "Import and merge a database ...";

// What the import command needs from the main window.
struct ImportHooks {
  // The list's sort state: automatic sorting goes off before anything else.
  SortState* sort = nullptr;
  // Runs a change of the working database as one bulk change (list hidden, one reset).
  // Empty: the change simply runs.
  std::function<void(const std::function<void()>& change)> runBulkChange;
  // Told inside the bulk change how far the import got (bytes read of bytes to read).
  ImportProgress progress;
  // Rewrites Item_Count; runs at the end in every case.
  std::function<void()> refreshItemCount;
  // Tells the refusal and a read failure (not owned); nullptr: message boxes owned by owner.
  UserPrompt* prompt = nullptr;
  // The open dialog (not owned); nullptr: one over the platform's dialog, for this use only.
  clsCDEx* fileDialog = nullptr;
  // Where the dialog opens; an empty settings file: the running program's places.
  ProgramPlaces places;
};

// What became of one import.
enum class ImportOutcome {
  Cancelled,   // no name chosen, or no file of that name: nothing changed, nothing told
  Imported,    // read to its end
  Refused,     // not a DAT file: told, nothing added
  ReadFailed,  // told; the rows read so far stay
};

// Mnu_import_Click, "Import a data file.": automatic sorting off; the open dialog (only
// existing files, hidden ones included); ImportDataFile (a RomCenter DAT file or a Logiqx
// XML datafile) on the chosen file as one bulk change, its messages shown once the list is
// back; then refreshItemCount, whatever happened.
ImportOutcome Mnu_import_Click(QWidget* owner, WorkingDatabase& db, const ImportHooks& hooks);

}  // namespace brannoc::gui
