#pragma once

#include <QWidget>
#include <string>

#include "core/dat/save_database.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "gui/program_places.h"

namespace brannoc::gui {

class clsCDEx;

inline constexpr const char* kExportXmlDialogTitle = "Export your database as Logiqx XML ...";
inline constexpr const char* kXmlFilter = "Logiqx XML datafiles  (*.xml)|*.xml|Other files (*.*)|*.*";
inline constexpr const char* kProposedXmlName = "My_Database.xml";

// What the export command may be given instead of its own parts. Every member may be left empty.
struct ExportXmlHooks {
  // The messages and questions (not owned); nullptr: message boxes owned by owner.
  UserPrompt* prompt = nullptr;
  // The save dialog (not owned); nullptr: one over the platform's dialog, for this use only.
  clsCDEx* fileDialog = nullptr;
  // Where Datainfos.ini lies and where the file dialog opens; an empty settings file: the
  // running program's places.
  ProgramPlaces places;
  // Runs the write, which tells its progress to the function it is given; empty: the write
  // runs as it is.
  WriteRunner runLongWrite = {};
};

enum class ExportOutcome {
  Cancelled,  // the file dialog was cancelled: nothing written
  Exported,
  Failed,  // told; the old file stands as it was
};

// "Export Logiqx XML...": the credits are the save dialog's last values (its settings
// file) or its defaults; the save-file dialog proposes "My_Database.xml" in the folder the
// DAT commands use; ExportLogiqxXmlAs asks before overwriting and refuses a protected
// target, and the file dialog is shown again after either.
ExportOutcome Mnu_ExportXml_Click(QWidget* owner, const WorkingDatabase& db, const ExportXmlHooks& hooks);

}  // namespace brannoc::gui
