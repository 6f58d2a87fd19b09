#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "core/dat/dat_format.h"
#include "core/database/working_database.h"
#include "core/program/web_catalogue.h"
#include "core/user_prompt.h"
#include "gui/export_xml_command.h"

namespace brannoc::gui {

inline constexpr const char* kExportWebDialogTitle = "Export web catalogue";
// The kind under which the folder of the last web export is remembered.
inline constexpr const char* kWebFolder = "web";

// What "Export web catalogue..." may be given instead of its own parts.
struct ExportWebHooks {
  // The messages (not owned); nullptr: message boxes owned by owner.
  UserPrompt* prompt = nullptr;
  // Asks for the folder, opening at start; an empty answer is a cancel. Empty: the
  // platform's folder dialog.
  std::function<std::string(QWidget* owner, const QString& start)> chooseFolder;
  // Runs the write, which tells its progress to the function it is given; empty: the write
  // runs as it is.
  WriteRunner runLongWrite = {};
  // Asked once the folder is chosen, before the write: the rows' running screens. Empty, or
  // giving an empty reader: the saved screens alone.
  std::function<RunningScreenReader()> runningScreens;
};

// "Export web catalogue...": asks for a folder (opening where the last web export went, else
// in the home folder) and writes the rows there as a static web site, each row's program
// read again through its origin for its screen and listing. A failure is told with its
// reason; the folder is remembered only after a site was written.
ExportOutcome Mnu_ExportHtml_Click(QWidget* owner, const WorkingDatabase& db, const ExportWebHooks& hooks);

}  // namespace brannoc::gui
