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
  // After a UTF-8 byte-order mark and blanks, the first word is a name (an ASCII letter,
  // then letters, digits and "_"), blanks follow, then "(" and a blank or the file's end:
  // "clrmamepro (", "game (", "resource (", "machine (" and any other block.
  ClrMamePro,
};

// Tells a file's format from its first bytes, taken in pieces as they are read, so that a
// word cut between two pieces is still seen whole. Blanks are space, tab, CR and LF.
class CatalogueFormatDetector {
 public:
  // Takes the next bytes of the file; gives true once the bytes taken tell the format.
  bool Take(std::string_view bytes);
  // The format the bytes taken tell; at the end of the file, the one they leave.
  CatalogueFormat Format() const;

 private:
  bool Scan(std::string_view bytes);

  enum class State { kBlanks, kWord, kAfterWord, kAfterParen, kKnown };
  std::string head_;  // the first bytes, until they tell whether a byte-order mark opens the file
  bool pastMark_ = false;
  State state_ = State::kBlanks;
  CatalogueFormat format_ = CatalogueFormat::RomCenterDat;
};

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
