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

}  // namespace brannoc
