// The scan cache's reader on arbitrary bytes, three ways: as a whole cache file; as the
// payload of one, behind a header that fits it (so that the checksum lets it through to
// the entries); and as one remembered scan. Whatever it takes must be what the writer
// would write: a table read back from its own writing is the same, and a scan encoded
// again decodes to the same rows and warnings.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/collection/scan_cache.h"
#include "core/collection/scan_cache_format.h"

namespace {

using namespace brannoc;

bool SameScan(const FileScan& a, const FileScan& b) {
  if (a.rows.size() != b.rows.size() || a.warnings.size() != b.warnings.size()) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const DatabaseItem& x = a.rows[i];
    const DatabaseItem& y = b.rows[i];
    if (x.fields != y.fields || x.icon != y.icon || !(x.origin == y.origin)) return false;
    if ((x.digests == nullptr) != (y.digests == nullptr) || (x.digests && !(*x.digests == *y.digests))) return false;
  }
  for (std::size_t i = 0; i < a.warnings.size(); ++i) {
    if (a.warnings[i].message != b.warnings[i].message || !(a.warnings[i].where == b.warnings[i].where)) return false;
  }
  return true;
}

// A scan taken from bytes lies wholly at or inside its file, and survives being written again.
void CheckScan(std::string_view bytes) {
  const RowOrigin file = FileOrigin(FolderOrigin("/fuzz"), "file.zip");
  FileScan scan;
  if (!scan_cache::DecodeScan(bytes, file, scan)) return;
  if (scan.rows.empty() || !(scan.rows.front().origin == file)) std::abort();
  for (const DatabaseItem& row : scan.rows) {
    if (row.origin.Path() != "/fuzz/file.zip") std::abort();
  }
  const std::string again = scan_cache::EncodeScan(scan, scan.rows.front().origin);
  if (again.empty()) std::abort();
  FileScan decoded;
  if (!scan_cache::DecodeScan(again, file, decoded) || !SameScan(scan, decoded)) std::abort();
}

void CheckTable(std::string_view file) {
  scan_cache::Table table;
  if (!scan_cache::ReadTable(file, kScanCacheProgram, table)) {
    if (!table.empty()) std::abort();
    return;
  }
  for (const auto& [key, entry] : table) {
    FileScan scan;
    if (!scan_cache::DecodeScan(entry.scan, FileOrigin(FolderOrigin("/fuzz"), key.name), scan)) std::abort();
  }
  scan_cache::Table again;
  if (!scan_cache::ReadTable(scan_cache::WriteTable(table, kScanCacheProgram), kScanCacheProgram, again) ||
      !(again == table)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckTable(input);
  CheckTable(scan_cache::Seal(input) + std::string(input));
  CheckScan(input);
  return 0;
}
