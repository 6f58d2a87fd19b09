#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

// A file that the scan could not read whole; its row is kept with what could be taken.
struct ScanWarning {
  std::string path;
  std::string message;  // the system's description
};

// Told after each file: files done, files listed.
using ScanProgress = std::function<void(std::size_t done, std::size_t total)>;

// Fills the row at position (whose DOS name is set) from the file at path: ZX81 name,
// BASIC CRC-32, length, file CRC-32 and comment. Files of at most 65536 bytes are read
// once; larger ones are streamed. Gives false (and the system's description in error)
// when the file could not be read whole; the row then keeps what could be taken (the
// length and comment of a file that cannot be opened) and empty fields for the rest.
bool FillRowFromFile(WorkingDatabase& db, int position, const std::string& path, std::string& error);

// The scan proper: empties the database unless addToDatabase, then appends one row per
// listed name (in the given order) from the files of scanDirectory.
std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanProgress& progress = {});

}  // namespace brannoc
