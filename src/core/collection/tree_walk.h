#pragma once

#include <string>
#include <vector>

#include "core/collection/scan_file.h"

namespace brannoc {

// The files a scan reads, in the order it reads them, and the folders it could not read.
struct ScanListing {
  std::vector<ListedFile> files;
  std::vector<ScanWarning> warnings;
};

// The files of dir that a scan with these options reads: the regular files that match the
// patterns (and, when looking inside, the zip archives, whose members the patterns then
// choose), hidden ones left out. Without recursive that is the file pane's listing. With
// it, the whole tree: each folder's files and subfolders together in ascending order of
// name without regard to case, a subfolder's files where the subfolder stands (depth
// first); hidden folders and symbolic links to folders are not entered, and a folder that
// cannot be read is a warning. Gives false (and the system's description) when dir itself
// cannot be read.
bool ListScanFiles(const std::string& dir, const ScanOptions& options, ScanListing& listing, std::string& error);

}  // namespace brannoc
