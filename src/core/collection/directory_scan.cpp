#include "core/collection/directory_scan.h"

#include "core/collection/scan_cache.h"
#include "core/collection/scan_pool.h"
#include "core/collection/tree_walk.h"

namespace brannoc {

bool FillRowFromFile(WorkingDatabase& db, int position, const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  ListedFile file;
  file.folder = FolderOrigin(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
  file.name = slash == std::string::npos ? path : path.substr(slash + 1);
  FileScan scan = ScanFile(file, ScanOptions{});
  DatabaseItem& row = scan.rows.front();
  for (int column = kZxName; column < kColumnCount; ++column) {
    db.SetField(position, column, std::move(row.fields[static_cast<std::size_t>(column)]));
  }
  db.SetOrigin(position, std::move(row.origin));
  if (scan.warnings.empty()) return true;
  error = scan.warnings.front().message;
  return false;
}

std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::vector<ListedFile>& files,
                                       bool addToDatabase, const ScanOptions& options,
                                       const ScanProgress& progress) {
  std::vector<ScanWarning> warnings;
  if (!addToDatabase) db.ClearItems();
  db.Reserve(static_cast<std::size_t>(db.ItemCount()) + files.size());
  {
    // The pool's threads are done with their files when it goes, before the cache is saved.
    ScanPool pool(files, options);
    for (std::size_t done = 1; done <= files.size(); ++done) {
      FileScan scan = pool.Next();
      for (DatabaseItem& row : scan.rows) db.AppendItem(std::move(row));
      warnings.insert(warnings.end(), std::make_move_iterator(scan.warnings.begin()),
                      std::make_move_iterator(scan.warnings.end()));
      if (progress && !progress(done, files.size())) break;
    }
  }
  // A cache that cannot be written costs the next scan its speed, not this scan its rows;
  // one that is not to be trusted is told, once.
  if (options.cache) {
    std::string ignored;
    options.cache->Save(ignored);
    if (const std::string problem = options.cache->Problem(); !problem.empty()) {
      const std::string& path = options.cache->Path();
      const std::size_t slash = path.rfind('/');
      warnings.push_back({FileOrigin(FolderOrigin(path.substr(0, slash == std::string::npos ? 0 : slash)),
                                     path.substr(slash == std::string::npos ? 0 : slash + 1)),
                          "the scan cache is not used: " + problem});
    }
  }
  return warnings;
}

bool ScanFolder(WorkingDatabase& db, const std::string& dir, bool addToDatabase, const ScanOptions& options,
                std::vector<ScanWarning>& warnings, std::string& error, const ScanProgress& progress) {
  ScanListing listing;
  const bool listed = ListScanFiles(dir, options, listing, error);
  warnings = std::move(listing.warnings);
  for (ScanWarning& warning : Scan_Rom_Path(db, listing.files, addToDatabase, options, progress)) {
    warnings.push_back(std::move(warning));
  }
  return listed;
}

std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanProgress& progress) {
  return Scan_Rom_Path(db, scanDirectory, listedNames, addToDatabase, ScanOptions{}, progress);
}

std::vector<ScanWarning> Scan_Rom_Path(WorkingDatabase& db, const std::string& scanDirectory,
                                       const std::vector<std::string>& listedNames, bool addToDatabase,
                                       const ScanOptions& options, const ScanProgress& progress) {
  const OriginLink folder = FolderOrigin(scanDirectory);
  std::vector<ListedFile> files;
  files.reserve(listedNames.size());
  for (const std::string& name : listedNames) files.push_back({folder, name});
  return Scan_Rom_Path(db, files, addToDatabase, options, progress);
}

}  // namespace brannoc
