#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

// What every catalogue reader gives back: the same outcome and the same failure messages,
// whatever the file's format.

enum class ImportStatus {
  Imported,    // read to its end
  Refused,     // a section header line was missing; nothing was added
  ReadFailed,  // the file could not be opened or read to its end; the rows read so far stay
};

struct ImportResult {
  ImportStatus status = ImportStatus::Imported;
  std::size_t rowsAdded = 0;
  std::string error;           // why, when ReadFailed
  std::string missingSection;  // the first section not found, when Refused: "CREDITS", "DAT" or "GAMES"
};

// How much of a file a reader takes at a time; only tests need another than the default.
inline constexpr std::size_t kImportChunkSize = std::size_t{1} << 20;
// Told after each chunk how far a reading got, in bytes of its total.
using ImportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Tells that the file at path could not be read, and why: "File Not Found" with the path
// and " not found." for a missing file, else "File error:" with the path and the cause.
// Gives the ReadFailed result with rowsAdded rows kept.
ImportResult TellImportFailure(const std::string& path, bool missing, const std::string& cause, UserPrompt& prompt,
                               std::size_t rowsAdded = 0);

// The end of a catalogue reader's run: rowsAdded rows when it read the whole file, else the
// failure told as TellImportFailure tells it, saying how many rows read before it were kept.
ImportResult FinishCatalogueImport(bool complete, const std::string& path, bool missing, const std::string& error,
                                   std::size_t rowsAdded, UserPrompt& prompt);

// Why an import stops when the working database is full.
inline constexpr const char* kDatabaseFullText = "The file holds more rows than the database can take.";

}  // namespace brannoc
