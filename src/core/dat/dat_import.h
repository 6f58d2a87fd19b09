#pragma once

#include <cstddef>
#include <string>

#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

inline constexpr const char* kCorruptDatTitle = "Unable to locate [CREDITS], [DAT] or [GAMES] sections!";
inline constexpr const char* kCorruptDatText = " This Databas is corrupt.\r\nTry another DAT file please.";

enum class ImportStatus {
  Imported,    // read to its end
  Refused,     // a section header line was missing; nothing was added
  ReadFailed,  // the file could not be opened or read to its end; the rows read so far stay
};

struct ImportResult {
  ImportStatus status = ImportStatus::Imported;
  std::size_t rowsAdded = 0;
  std::string error;  // the system's description when ReadFailed
};

// Merges the DAT file at path into db. The file must hold the lines "[CREDITS]", "[DAT]"
// and "[GAMES]" (asked in this order); otherwise the refusal is told and nothing changes.
// Then every line that holds "¬" (wherever it stands) is appended as a row, in file order:
// its first character is dropped, the rest is a run of fields each ended by "¬"; fields
// 1, 2, 5, 6, 7, 8 give ZX_Name, COMMENTS, DOS_Name, CRC32FILES (upper-cased), LENGTH and
// CRC32BASIC, which takes the ZX name when field 8 is present but empty; missing fields
// stay empty. Other lines are skipped. The file is streamed: memory grows with the rows
// taken, not with the file. A read failure is told as a "File error:" with the path and
// the system's description.
// chunkSize is how much of the file is read at a time; only tests need another than the default.
inline constexpr std::size_t kImportChunkSize = std::size_t{1} << 20;
ImportResult ImportDatFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                           std::size_t chunkSize = kImportChunkSize);

}  // namespace brannoc
