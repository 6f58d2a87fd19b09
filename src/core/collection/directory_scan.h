#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/collection/scan_file.h"
#include "core/database/working_database.h"

namespace brannoc {

// Told after each file, once its rows are appended: files done, files listed. Gives whether
// to go on; false stops the scan there, every row made so far whole.
using ScanProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Fills the row at position (whose DOS name is set) from the file at path: ZX81 name,
// BASIC CRC-32, length, file CRC-32, comment and origin, all from one open of the file.
// Files of at most 65536 bytes are read once; larger ones are streamed. Gives false (and
// the system's description in error) when the file could not be read whole; the row then
// keeps what could be taken (the length and comment of a file that cannot be opened) and
// empty fields for the rest.
bool FillRowFromFile(WorkingDatabase& db, int position, const std::string& path, std::string& error);

// The scan proper: empties the database unless addToDatabase, then appends each listed
// file's rows in listing order (ScanFile: the file's own row, then what the options find
// inside it). Gives the warnings in the same order. The files are read on a few threads
// (ScanPool), a few files ahead; the rows, the warnings and every progress call come on
// the caller's thread, in order, as one thread would make them.
std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::vector<ListedFile>& files,
                                       bool addToDatabase, const ScanOptions& options,
                                       const ScanProgress& progress = {});

// The scan of a folder with these options: its files as ListScanFiles lists them (folders
// that cannot be read among the warnings, first), then Scan_Rom_Path. Gives false (and
// the system's description) when the folder itself cannot be read; the database is then
// emptied unless addToDatabase, as for a folder without files.
bool ScanFolder(WorkingDatabase& db, const std::string& dir, bool addToDatabase, const ScanOptions& options,
                std::vector<ScanWarning>& warnings, std::string& error, const ScanProgress& progress = {});

// The same for the listed names of one folder, with the options off: the scan as the file
// pane lists it.
std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanProgress& progress = {});

// The same with the options that apply to each file (digests, and any others the caller
// sets); the files are the names listed, whatever recursive says.
std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanOptions& options, const ScanProgress& progress = {});

}  // namespace brannoc
