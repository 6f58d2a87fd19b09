#pragma once

#include <cstddef>
#include <string>

#include "core/dat/import_result.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

inline constexpr const char* kCorruptDatTitle = "Unable to locate [CREDITS], [DAT] or [GAMES] sections!";
inline constexpr const char* kCorruptDatText = " This Databas is corrupt.\r\nTry another DAT file please.";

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
ImportResult ImportDatFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                           std::size_t chunkSize = kImportChunkSize, const ImportProgress& progress = {});

}  // namespace brannoc
