#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/collection/container_budget.h"
#include "core/database/row_origin.h"
#include "core/collection/tape_formats.h"
#include "core/database/working_database.h"

namespace brannoc {

class ScanCache;

// The scan's options, as the Tools menu and brannoc-cli set them.
struct ScanOptions {
  bool recursive = false;   // "Include subfolders"
  bool lookInside = false;  // "Look inside tape files and archives"
  // "Compute MD5 and SHA-1": every row read from bytes (a file's own, and each program or
  // member inside) gets both digests, worked out from the same read as its CRC-32.
  bool hashes = false;
  // The file filter's patterns: the listing's, and which archive members are taken.
  std::string patterns = "*.*";
  // How many files are read and analysed side by side; 0 lets the scan choose for this
  // machine. The rows, warnings and progress come out the same for any number.
  unsigned threads = 0;
  // Where scans of files are remembered between runs: a file unchanged since is not read
  // again. None by default; the desktop program and brannoc-cli use the user's.
  std::shared_ptr<ScanCache> cache;
};

// Something the scan could not read (a file, a folder, part of a container); the rows keep
// what could be taken.
struct ScanWarning {
  RowOrigin where;      // the file or folder, and the place inside a container when there is one
  std::string message;  // the system's description, or what was wrong with the content

  // The path of the file or folder, and " > " and the place inside when there is one.
  std::string Where() const { return where.Text(); }
};

// One file that a scan reads: its folder (shared by the folder's files) and its name.
struct ListedFile {
  OriginLink folder;
  std::string name;

  std::string Path() const;
};

// What one file gives: its own row first, then, when the options look inside it, a row per
// program or member found there, in the container's order. Of the warnings, only the first
// few of each kind are told whole; one line per kind at the end counts the rest.
struct FileScan {
  std::vector<DatabaseItem> rows;
  std::vector<ScanWarning> warnings;
};

// The scan's work for one file: read it once (one open: the length, the CRC-32 and the
// content all come from the same open file), analyse it, look inside it. It touches
// nothing shared but the options' cache, so files may be scanned side by side. The rows
// carry their origin and no serial number (the database gives that when it appends them).
// With a cache, a file whose scan it remembers for these options is not opened at all, and
// the scan of a file read whole is given to the cache.
FileScan ScanFile(const ListedFile& file, const ScanOptions& options);

// The rows and warnings for what a container of this kind, held in memory, holds (its own
// row not included): the same look inside that ScanFile takes, for content from elsewhere,
// within the budget given (by default a scanned file's).
FileScan LookInside(ContainerKind kind, std::span<const std::uint8_t> bytes, const RowOrigin& origin,
                    std::string_view dosName, const ScanOptions& options, const ContainerBudget& budget = {});

// The DOS name of a row for something inside a container: the container's DOS name, then
// the inner name in brackets and its extension, as "Demo.t81 (CRUSH).p". (A scan numbers a
// name that comes again in the same container: "Hopper.tzx (HOPPER #2).p".) Characters that
// a DAT entry field or a file name cannot hold ("¬", line breaks and other control
// characters; and in the inner part also \ / : * ? " < > |) become "_".
std::string InnerDosName(std::string_view containerDosName, std::string_view innerName, std::string_view extension);

}  // namespace brannoc
