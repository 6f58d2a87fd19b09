#include "gui/export_web_command.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <memory>

#include "core/collection/container_programs.h"
#include "core/program/web_catalogue.h"
#include "gui/app_settings.h"
#include "gui/dialog_prompt.h"

namespace brannoc::gui {

ExportOutcome Mnu_ExportHtml_Click(QWidget* owner, const WorkingDatabase& db, const ExportWebHooks& hooks) {
  std::unique_ptr<UserPrompt> ownPrompt;
  UserPrompt* prompt = hooks.prompt;
  if (!prompt) {
    ownPrompt = std::make_unique<DialogPrompt>(owner);
    prompt = ownPrompt.get();
  }
  const QString kind = QString::fromLatin1(kWebFolder);
  const QString start = LastFolder(kind, QDir::homePath());
  const std::string dir =
      hooks.chooseFolder
          ? hooks.chooseFolder(owner, start)
          : QFile::encodeName(QFileDialog::getExistingDirectory(owner, QString::fromLatin1(kExportWebDialogTitle), start))
                .toStdString();
  if (dir.empty()) return ExportOutcome::Cancelled;

  // The runs come before the write, which then only reads them.
  const RunningScreenReader runningScreen = hooks.runningScreens ? hooks.runningScreens() : RunningScreenReader{};
  WebCatalogueResult result;
  RunWrite(hooks.runLongWrite, [&](const WriteProgress& progress) {
    WebCatalogueOptions options;
    options.readProgram = ReadProgramOfRow;
    options.runningScreen = runningScreen;
    if (progress) {
      options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
        progress(done, total);
        return true;
      };
    }
    result = WriteWebCatalogue(db, dir, options);
  });
  if (!result.ok) {
    // The title brannoc-cli --save-html gives the same failure.
    prompt->Tell("Disk error:", result.error, MessageIcon::Error);
    return ExportOutcome::Failed;
  }
  RememberFolder(kind, QFile::decodeName(dir.c_str()));
  return ExportOutcome::Exported;
}

}  // namespace brannoc::gui
