#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  std::string error;           // why, when ReadFailed
  std::string missingSection;  // the first section not found, when Refused: "CREDITS", "DAT" or "GAMES"
};

// Merges the DAT file at path into db. The file must hold the section header lines
// "[CREDITS]", "[DAT]" and "[GAMES]"; a header counts in any letter case and with blanks
// (and a CR) around it, as other writers produce them. Without one of them the refusal is
// told and nothing changes. Then every line that holds "¬" (wherever it stands) is
// appended as a row, in file order: its first character is dropped, the rest is a run of
// fields each ended by "¬"; fields 1, 2, 5, 6, 7, 8 give ZX_Name, COMMENTS, DOS_Name,
// CRC32FILES (upper-cased), LENGTH and CRC32BASIC, which takes the ZX name when field 8 is
// present but empty; missing fields stay empty. Other lines are skipped.
// The file is Windows-1252, unless a UTF-8 byte-order mark opens it: then it is UTF-8 text
// and its separator is the two bytes of "¬" in UTF-8.
// The file is streamed: memory grows with the rows taken, not with the file. A file that
// is missing, is not a regular file or cannot be read is told in one message that names
// the cause ("File Not Found", or "File error:" with the path and the cause); the rows
// read before a read failure stay.
// chunkSize is how much of the file is read at a time; only tests need another than the default.
// progress, when given, is told after each chunk how far the import got: the file is read
// twice (the sections, then the rows), so total is twice the file's size.
inline constexpr std::size_t kImportChunkSize = std::size_t{1} << 20;
using ImportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
ImportResult ImportDatFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                           std::size_t chunkSize = kImportChunkSize, const ImportProgress& progress = {});

// "Import a data file.": a Logiqx XML datafile (known by its content: its first character
// after a byte-order mark and blanks is "<") goes to ImportLogiqxXmlFile, any other file
// to ImportDatFile.
// progress goes to ImportDatFile.
ImportResult ImportDataFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                            const ImportProgress& progress = {});

// Tells that the file at path could not be read, and why: "File Not Found" with the path
// and " not found." for a missing file, else "File error:" with the path and the cause.
// Gives the ReadFailed result with rowsAdded rows kept.
ImportResult TellImportFailure(const std::string& path, bool missing, const std::string& cause, UserPrompt& prompt,
                               std::size_t rowsAdded = 0);

// Why an import stops when the working database is full.
inline constexpr const char* kDatabaseFullText = "The file holds more rows than the database can take.";

}  // namespace brannoc
