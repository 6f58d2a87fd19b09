#include "gui/import_command.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "gui/deferred_tells.h"
#include "gui/dialog_prompt.h"
#include "gui/file_dialogs.h"

namespace brannoc::gui {

namespace {

// Hidden files count as existing, as does anything the name leads to.
bool PathExists(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

ImportOutcome Import(QWidget* owner, WorkingDatabase& db, const ImportHooks& hooks) {
  std::unique_ptr<clsCDEx> ownDialog;
  clsCDEx* dialog = hooks.fileDialog;
  if (!dialog) {
    ownDialog = std::make_unique<clsCDEx>();
    dialog = ownDialog.get();
  }
  PrepareDatDialog(*dialog, kImportDialogTitle, owner,
                   hooks.places.settingsFile.empty() ? RunningProgramPlaces() : hooks.places);
  dialog->SetFilter(kImportFilter);
  dialog->Setflags(dialog->flags() | kOfnFileMustExist);
  dialog->ShowOpen();
  const std::string path = dialog->Filename();
  if (!PathExists(path)) return ImportOutcome::Cancelled;

  std::unique_ptr<UserPrompt> ownPrompt;
  UserPrompt* prompt = hooks.prompt;
  if (!prompt) {
    ownPrompt = std::make_unique<DialogPrompt>(owner);
    prompt = ownPrompt.get();
  }
  DeferredTells deferred(*prompt);
  ImportResult result;
  const auto change = [&] { result = ImportDataFile(path, db, deferred, hooks.progress); };
  if (hooks.runBulkChange) {
    hooks.runBulkChange(change);
  } else {
    change();
  }
  deferred.Replay();
  switch (result.status) {
    case ImportStatus::Imported:
      return ImportOutcome::Imported;
    case ImportStatus::Refused:
      return ImportOutcome::Refused;
    case ImportStatus::ReadFailed:
      break;
  }
  return ImportOutcome::ReadFailed;
}

}  // namespace

ImportOutcome Mnu_import_Click(QWidget* owner, WorkingDatabase& db, const ImportHooks& hooks) {
  if (hooks.sort) TurnAutoSortOff(*hooks.sort);
  const ImportOutcome outcome = Import(owner, db, hooks);
  if (hooks.refreshItemCount) hooks.refreshItemCount();
  return outcome;
}

}  // namespace brannoc::gui
