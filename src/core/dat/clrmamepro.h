#pragma once

#include <cstddef>
#include <string>

#include "core/dat/import_result.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

// A value (quoted or bare) may not be longer than this in a file read, so that no file
// makes the reader's memory grow without bound.
inline constexpr std::size_t kClrMameProMaxValueBytes = std::size_t{16} << 20;
// Blocks may not nest deeper than this; a game holds its roms one level down, and nothing
// real needs many more.
inline constexpr int kClrMameProMaxDepth = 16;

// Merges a clrmamepro text catalogue into db.
//
// The file is a run of blocks, each a word, blanks and "(" followed by entries and ")". An
// entry is a key and its value, or a key and a block of its own. Words, values and
// parentheses are parted by blanks (space, tab, CR, LF); a value is bare (up to the next
// blank) or quoted ("..."). A parenthesis may also touch a word where it pairs with none
// inside the word, as hand-edited files write "rom (name x" and "size 1)", while a bare
// name such as "game(1).p" stays whole. Inside quotes \" stands for a quote and \\ for a backslash, any
// other backslash stands as it is (real catalogues write paths such as "dir\file.p" that
// way). Keys and block names count in any letter case. A UTF-8 byte-order mark is skipped.
//
// Each rom ( ... ) of each game ( ... ), resource ( ... ) or machine ( ... ) becomes a row,
// in file order, once its block has ended: DOS_Name is the rom's name, LENGTH its size,
// CRC32FILES its crc in upper case, ZX_Name the game's name, COMMENTS its description;
// CRC32BASIC stays empty. The rom's md5 and sha1 become the row's digests where they are
// hexadecimal of the right length. Of a key given twice in a block the first counts. The
// header clrmamepro ( ... ), other keys and other blocks are passed over; in a block passed
// over only its parentheses count (they must pair), whatever stands between them.
//
// A value that is valid UTF-8 is taken as it stands; any other is read as Windows-1252,
// the code page of older catalogues, so that no byte is lost and every row is UTF-8.
//
// A file that breaks these rules (cut off, a quote never closed, a ")" or "(" out of
// place, a key of a game or rom without a value), a value longer than kClrMameProMaxValueBytes or blocks
// nested deeper than kClrMameProMaxDepth end the import with a "File error:" message that
// gives the line and column and says what is wrong; the rows of the blocks read before it
// stay. The file is streamed: memory grows with the rows taken, not with the file.
// progress, when given, is told after each chunk how far the reading got.
ImportResult ImportClrMameProFile(const std::string& path, WorkingDatabase& db, UserPrompt& prompt,
                                  std::size_t chunkSize = kImportChunkSize, const ImportProgress& progress = {});

}  // namespace brannoc
