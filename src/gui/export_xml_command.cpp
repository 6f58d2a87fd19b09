#include "gui/export_xml_command.h"

#include <QFile>
#include <memory>

#include "core/dat/datainfos.h"
#include "gui/app_settings.h"
#include "gui/deferred_tells.h"
#include "gui/dialog_prompt.h"
#include "gui/file_dialogs.h"

namespace brannoc::gui {

ExportOutcome Mnu_ExportXml_Click(QWidget* owner, const WorkingDatabase& db, const ExportXmlHooks& hooks) {
  std::unique_ptr<UserPrompt> ownPrompt;
  UserPrompt* prompt = hooks.prompt;
  if (!prompt) {
    ownPrompt = std::make_unique<DialogPrompt>(owner);
    prompt = ownPrompt.get();
  }
  std::unique_ptr<clsCDEx> ownDialog;
  clsCDEx* dialog = hooks.fileDialog;
  if (!dialog) {
    ownDialog = std::make_unique<clsCDEx>();
    dialog = ownDialog.get();
  }
  const ProgramPlaces& places = hooks.places.settingsFile.empty() ? RunningProgramPlaces() : hooks.places;
  // The whole credits of the last save where the program kept them; else what the settings
  // file holds of them, or the defaults.
  const std::optional<DatCredits> saved = LastSavedCredits();
  const DatCredits credits = saved ? *saved : LastOrDefaultCredits(places.settingsFile, *prompt);
  for (;;) {
    PrepareDatDialog(*dialog, kExportXmlDialogTitle, owner, places);
    dialog->SetFilename(kProposedXmlName);
    dialog->SetFilter(kXmlFilter);
    const QString datFolder = QFile::decodeName(dialog->InitDir().c_str());
    dialog->SetInitDir(QFile::encodeName(LastFolder(QString::fromLatin1(kExportFolder), datFolder)).toStdString());
    dialog->ShowSave();
    const std::string path = dialog->Filename();
    if (path.empty()) return ExportOutcome::Cancelled;
    DeferredTells deferred(*prompt);
    SaveOutcome outcome;
    const auto write = [&](const WriteProgress& progress) {
      outcome = ExportLogiqxXmlAs(path, credits, db, deferred, progress);
    };
    RunWrite(hooks.runLongWrite, write);
    deferred.Replay();
    switch (outcome.status) {
      case SaveStatus::ChooseAgain:
        continue;
      case SaveStatus::Saved:
        RememberFolder(QString::fromLatin1(kExportFolder), QFile::decodeName(path.c_str()));
        return ExportOutcome::Exported;
      case SaveStatus::Failed:
        return ExportOutcome::Failed;
    }
  }
}

}  // namespace brannoc::gui
