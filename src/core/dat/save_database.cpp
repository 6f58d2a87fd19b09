#include "core/dat/save_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/dat/datainfos.h"
#include "core/dat/logiqx_xml.h"
#include "core/zx81/paths.h"
#include "core/visible_text.h"

namespace brannoc {

namespace {

// The settings file's folder may not exist yet (a first save into the user's configuration
// folder).
WriteResult CreateParentFolder(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (parent.empty() || std::filesystem::is_directory(parent, error)) return {};
  std::filesystem::create_directories(parent, error);
  if (error) return WriteResult::Failure(error.message());
  return {};
}

}  // namespace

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

namespace {

// The overwrite question and the protected-file rule that every save of a data file
// applies before anything is written; nothing when the save may go on.
std::optional<SaveOutcome> DeclinedTarget(const std::string& path, UserPrompt& prompt) {
  SaveOutcome declined;
  declined.status = SaveStatus::ChooseAgain;
  const SaveTarget target = CheckSaveTarget(path);
  if (target != SaveTarget::Missing && !prompt.Confirm(kOverwriteTitle, kOverwriteText)) return declined;
  if (target == SaveTarget::Protected) {
    prompt.Tell(kFileErrorTitle, kProtectedFileText, MessageIcon::Error);
    return declined;
  }
  return std::nullopt;
}

void TellWriteFailure(const std::string& path, const WriteResult& written, SaveOutcome& outcome, UserPrompt& prompt) {
  if (written.ok) return;
  outcome.status = SaveStatus::Failed;
  outcome.error = written.error;
  prompt.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + written.error, MessageIcon::Error);
}

}  // namespace

SaveOutcome SaveDatabaseAs(const std::string& datPath, const std::string& settingsPath, const DatCredits& credits,
                           const WorkingDatabase& db, UserPrompt& prompt, const WriteProgress& progress) {
  if (auto declined = DeclinedTarget(datPath, prompt)) return *declined;

  SaveOutcome outcome;
  // A protected settings file is kept without a word; one that cannot be written is told,
  // as the user would otherwise expect to recall credits that were never kept.
  if (!settingsPath.empty() && CheckSaveTarget(settingsPath) != SaveTarget::Protected) {
    WriteResult settings = CreateParentFolder(settingsPath);
    if (settings.ok) settings = WriteDatainfos(settingsPath, credits);
    outcome.settingsWritten = settings.ok;
    if (!settings.ok) prompt.Tell(kFileErrorTitle, VisibleText(settingsPath) + "\r\n" + settings.error, MessageIcon::Error);
  }
  TellWriteFailure(datPath, WriteDatFile(datPath, credits, db, &outcome.changes, progress), outcome, prompt);
  if (outcome.status != SaveStatus::Saved) {
    outcome.changes = {};
  } else if (outcome.changes.Any()) {
    prompt.Tell(kChangedValuesTitle, ChangedValuesMessage(outcome.changes), MessageIcon::Information);
  }
  return outcome;
}

SaveOutcome ExportLogiqxXmlAs(const std::string& xmlPath, const DatCredits& credits, const WorkingDatabase& db,
                              UserPrompt& prompt, const WriteProgress& progress) {
  if (auto declined = DeclinedTarget(xmlPath, prompt)) return *declined;
  SaveOutcome outcome;
  TellWriteFailure(xmlPath, WriteLogiqxXmlFile(xmlPath, credits, db, progress), outcome, prompt);
  return outcome;
}

std::string ValueChangesText(const ValueChanges& changes) {
  std::string text;
  const auto add = [&text](bool made, const std::string& words) {
    if (!made) return;
    if (!text.empty()) text += "; ";
    text += words;
  };
  add(changes.separator, std::string("the field separator \"\u00AC\" written as \"") + kSeparatorSubstitute + "\"");
  add(changes.lineBreak, "line breaks written as blanks");
  add(changes.character, "characters that Windows-1252 cannot hold written as \"?\"");
  return text;
}

std::string ChangedValuesMessage(const DatChanges& changes) {
  ValueChanges all = changes.credits;
  std::string text;
  if (!changes.rows.empty()) {
    const std::size_t count = changes.rows.size();
    text = std::to_string(count) + (count == 1 ? " row was" : " rows were") +
           " saved otherwise than the database holds, since a DAT file cannot hold their text as it stands:";
    for (std::size_t i = 0; i < count; ++i) {
      all |= changes.rows[i].changes;
      if (i < kChangedRowsShown) {
        text += "\r\n    " + VisibleText(changes.rows[i].dosName) + " (row " + std::to_string(changes.rows[i].position) + ")";
      }
    }
    if (count > kChangedRowsShown) text += "\r\n    and " + std::to_string(count - kChangedRowsShown) + " more.";
    text += "\r\n";
  }
  if (changes.credits.Any()) text += "The credits were saved otherwise than typed.\r\n";
  text += "In the file: " + ValueChangesText(all) + ".";
  return text;
}

}  // namespace brannoc
