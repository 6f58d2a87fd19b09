#include "core/dat/save_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/dat/datainfos.h"
#include "core/zx81/paths.h"

namespace brannoc {

SaveTarget CheckSaveTarget(const std::string& path) {
  struct stat link {};
  if (path.empty() || ::lstat(path.c_str(), &link) != 0) return SaveTarget::Missing;
  std::string_view name(path);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (IsHiddenName(name)) return SaveTarget::Protected;
  struct stat target {};
  // A link that leads nowhere, a folder, a device: never overwritten.
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return SaveTarget::Protected;
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
    return SaveTarget::Protected;
  }
  return SaveTarget::Writable;
}

SaveOutcome SaveDatabaseAs(const std::string& datPath, const std::string& settingsPath, const DatCredits& credits,
                           const WorkingDatabase& db, UserPrompt& prompt) {
  SaveOutcome outcome;
  const SaveTarget target = CheckSaveTarget(datPath);
  if (target != SaveTarget::Missing && !prompt.Confirm(kOverwriteTitle, kOverwriteText)) {
    outcome.status = SaveStatus::ChooseAgain;
    return outcome;
  }
  if (target == SaveTarget::Protected) {
    prompt.Tell(kFileErrorTitle, kProtectedFileText, MessageIcon::Error);
    outcome.status = SaveStatus::ChooseAgain;
    return outcome;
  }

  // The settings file is a convenience: a protected one is kept without a word, and one
  // that cannot be written stays as it was.
  if (!settingsPath.empty() && CheckSaveTarget(settingsPath) != SaveTarget::Protected) {
    outcome.settingsWritten = WriteDatainfos(settingsPath, credits).ok;
  }

  const WriteResult written = WriteDatFile(datPath, credits, db);
  if (!written.ok) {
    outcome.status = SaveStatus::Failed;
    outcome.error = written.error;
    prompt.Tell(kFileErrorTitle, datPath + "\r\n" + written.error, MessageIcon::Error);
  }
  return outcome;
}

}  // namespace brannoc
