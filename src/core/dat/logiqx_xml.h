#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dat/atomic_file.h"
#include "core/dat/dat_format.h"
#include "core/dat/import_result.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

// The Logiqx datafile DTD that every written file names in its DOCTYPE.
inline constexpr std::string_view kLogiqxPublicId = "-//Logiqx//DTD ROM Management Datafile//EN";
inline constexpr std::string_view kLogiqxSystemId = "http://www.logiqx.com/Dats/datafile.dtd";

// The notes in a game's <comment> elements that keep what the Logiqx format has no place
// for. "ZX81 name: " is always written and marks a game in this form; "BASIC CRC-32: " is
// always written; "Length: " only when LENGTH is not plain decimal digits (size then
// reads "0"), "File CRC-32: " only when CRC32FILES is neither empty nor eight upper-case
// hexadecimal digits.
inline constexpr std::string_view kZxNameNote = "ZX81 name: ";
inline constexpr std::string_view kBasicCrcNote = "BASIC CRC-32: ";
inline constexpr std::string_view kLengthNote = "Length: ";
inline constexpr std::string_view kFileCrcNote = "File CRC-32: ";

// The game name given to a row whose names give none.
inline constexpr std::string_view kUnnamedGame = "unnamed";

// A value may not be longer than this in a file read back (the file's own element text
// or attribute), so that no file makes the reader's memory grow without bound.
inline constexpr std::size_t kLogiqxMaxValueBytes = std::size_t{16} << 20;

// Text as a game's texts are written: every backslash doubled, and each character that
// XML 1.0 cannot hold (the control characters other than tab, LF and CR, U+FFFE, U+FFFF)
// and each byte that is not part of valid UTF-8 written as "\x" and two upper-case
// hexadecimal digits per byte. XML's own escapes come on top.
std::string EscapeLogiqxText(std::string_view text);
// The reverse: "\\" gives a backslash, "\x" and two hexadecimal digits give that byte; any
// other backslash stands as it is.
std::string UnescapeLogiqxText(std::string_view text);

// The game names of the rows, in row order. A row's name is its ZX81 name, or when that is
// empty its DOS name without the extension (the last "." and what follows), or the whole
// DOS name when that leaves nothing. Characters that file systems refuse in a file name
// (control characters, / \ : * ? " < > |) and bytes that are not valid UTF-8 become "_";
// blanks at either end and dots at the end are dropped; an empty result is "unnamed".
// Names are unique without regard to case: a name already taken by an earlier row gets
// " (2)", or the first of " (3)", " (4)", ... that is still free.
std::vector<std::string> LogiqxGameNames(const WorkingDatabase& db);

// Writes the working database as a Logiqx XML datafile: UTF-8, LF line ends, one element
// per line, tab-indented. The header takes the credits (the emulator and, unless noTag,
// the tag line go into its comment). One <game> per row, in row order, holding the notes
// above, the COMMENTS as <description>, and one <rom> with the DOS name, the length and
// the file CRC-32 in lower case (no crc attribute when it is not eight hexadecimal
// digits), then the row's SHA-1 and MD5 where known, in lower case. The file is replaced
// atomically: on failure the old file stays as it was.
WriteResult WriteLogiqxXmlFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db,
                               const WriteProgress& progress = {});

// Merges a Logiqx XML datafile into db: each <rom> of each <game> (or <machine>) becomes a
// row, in file order, once its game has ended. DOS_Name is the rom's name, LENGTH its
// size, CRC32FILES its crc in upper case, and its md5 and sha1 (where hexadecimal of the
// right length) become the row's digests; in a game written in the form above the other
// fields come back from the notes and the description (unescaped), so that every field is
// as it was exported; in any other game ZX_Name is the game's name, COMMENTS its
// description and CRC32BASIC stays empty. Entity declarations, a root other than
// <datafile>, malformed XML, a value longer than kLogiqxMaxValueBytes and a token too
// large to parse in bounded memory end the import with a "File error:" message that says
// where and why; the rows of the games read before it stay. progress, when given, is told
// after each chunk how far the reading got, in bytes of the file's size.
ImportResult ImportLogiqxXmlFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                                 std::size_t chunkSize = kImportChunkSize, const ImportProgress& progress = {});

}  // namespace brannoc
