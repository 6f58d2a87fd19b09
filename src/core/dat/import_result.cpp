#include "core/dat/import_result.h"

#include "core/dat/file_bytes.h"
#include "core/dat/ini_reader.h"
#include "core/visible_text.h"

namespace brannoc {

ImportResult TellImportFailure(const std::string& path, bool missing, const std::string& cause, UserPrompt& prompt,
                               std::size_t rowsAdded) {
  ImportResult result;
  result.status = ImportStatus::ReadFailed;
  result.rowsAdded = rowsAdded;
  result.error = cause;
  if (missing) {
    prompt.Tell(kFileNotFoundTitle, VisibleText(path) + kFileNotFoundSuffix, MessageIcon::Error);
  } else {
    prompt.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + cause, MessageIcon::Error);
  }
  return result;
}

ImportResult FinishCatalogueImport(bool complete, const std::string& path, bool missing, const std::string& error,
                                   std::size_t rowsAdded, UserPrompt& prompt) {
  if (complete) {
    ImportResult result;
    result.rowsAdded = rowsAdded;
    return result;
  }
  std::string cause = error;
  if (rowsAdded == 1) cause += "\r\nThe row read before it was kept.";
  if (rowsAdded > 1) cause += "\r\nThe " + std::to_string(rowsAdded) + " rows read before it were kept.";
  return TellImportFailure(path, missing, cause, prompt, rowsAdded);
}

}  // namespace brannoc
