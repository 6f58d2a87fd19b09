#pragma once

#include <string>
#include <string_view>

#include "core/dat/import_result.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

// The catalogue formats that "Import a data file." and the audit read. Each is known by
// its content, never by the file's name.
enum class CatalogueFormat {
  RomCenterDat,  // anything that is none of the others
  LogiqxXml,     // the first character after a byte-order mark and blanks is "<", or a UTF-16 mark
};

// The format of a file whose bytes go on with these (from its very start when atStart,
// where a byte-order mark counts). blank is set when the bytes hold nothing but blanks, so
// that the next ones must tell.
CatalogueFormat CatalogueFormatOf(std::string_view bytes, bool atStart, bool& blank);

// The one way a catalogue is read: every format's reader merges the file into db as
// rows, in file order, and tells a failure through prompt in the same words.
using CatalogueReader = ImportResult (*)(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                                         const ImportProgress& progress);
CatalogueReader ReaderFor(CatalogueFormat format);

// "Import a data file.": the file at path, read by the reader of its format. progress is
// told how far the reading got, where the format's reader tells it.
ImportResult ImportDataFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                            const ImportProgress& progress = {});

}  // namespace brannoc
