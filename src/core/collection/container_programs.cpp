#include "core/collection/container_programs.h"

#include "core/collection/row_program.h"
#include "core/collection/scan_file.h"
#include "core/collection/tape_formats.h"

namespace brannoc {

namespace {

// The kind of container a row's origin ends in; None for a program on a tape, whose name
// is the tape's and may look like anything.
ContainerKind KindOf(const RowOrigin& origin) {
  const OriginLink& link = origin.Link();
  if (!link || (link->kind != OriginNode::Kind::File && link->kind != OriginNode::Kind::Member)) return ContainerKind::None;
  return ContainerKindOf(link->name);
}

}  // namespace

bool IsContainerRow(const DatabaseItem& item) { return KindOf(item.origin) != ContainerKind::None; }

bool ReadContainerRows(const DatabaseItem& item, std::vector<DatabaseItem>& rows, std::vector<std::string>& problems,
                       std::string& error) {
  rows.clear();
  problems.clear();
  error.clear();
  const ContainerKind kind = KindOf(item.origin);
  if (kind == ContainerKind::None) {
    error = "The row is not a tape file or an archive.";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadRowBytes(item.origin, bytes, error)) return false;
  // Every member of an archive, whatever the file pane's filter was at the scan.
  ScanOptions options;
  options.lookInside = true;
  FileScan scan = LookInside(kind, bytes, item.origin, item.fields[kDosName], options);
  rows = std::move(scan.rows);
  for (const ScanWarning& warning : scan.warnings) problems.push_back(warning.message);
  return true;
}

bool ReadProgramOfRow(const DatabaseItem& item, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (IsContainerRow(item)) {
    error = "a tape or an archive: its programs are rows of their own";
    return false;
  }
  return ReadRowProgram(item.origin, bytes, error);
}

}  // namespace brannoc
