#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/collection/scan_cache_format.h"
#include "core/collection/scan_file.h"

namespace brannoc {

// Whose scans a cache file holds: entries of another program are not used. The number
// goes up when what a scan makes of the same bytes changes within one version.
inline constexpr std::string_view kScanCacheProgram = "brannoc " BRANNOC_VERSION " scans 1";

// What the system says of a file's content without reading it. Any write to the file,
// and any change of its times, moves its ctime to the system's clock at that moment, which
// no program can set back: with the size and mtime it tells an unchanged file.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;

  static FileStamp Of(const struct stat& st);
  bool operator==(const FileStamp&) const = default;
};

struct ScanCacheLimits {
  std::size_t maxEntries = 250000;
  std::uint64_t maxBytes = std::uint64_t{64} << 20;  // the file's size, about
  std::uint32_t maxAgeDays = 90;                      // an entry unused that long goes
  // A file changed less than this long before its read ended is not remembered: a change
  // within the same tick of the file system's clock (two seconds on FAT) would leave its
  // times as they were.
  std::int64_t settleNs = std::int64_t{3} * 1000 * 1000 * 1000;
  // The time now, in nanoseconds since 1970.
  std::function<std::int64_t()> now;
};

// Remembers, between runs, what scans made of each file: the rows (the file's own and
// those of what it holds) and the warnings, with the MD5 and SHA-1 where they were
// computed, keyed by the file's device, inode and name and checked against its size,
// mtime and ctime. A scan then reads again only the files that changed.
//
// The table is read from its file at the first Find, and written back (merged with what
// other runs wrote meanwhile) by Save, after which it is forgotten until the next Find. A
// file that is not one this version of the program wrote whole (damaged, cut short, of
// another version or no cache at all) is ignored and written anew. Threads may Find and
// Remember side by side.
class ScanCache {
 public:
  explicit ScanCache(std::string path, ScanCacheLimits limits = {});
  ScanCache(const ScanCache&) = delete;
  ScanCache& operator=(const ScanCache&) = delete;

  // $XDG_CACHE_HOME/brannoc/scan-cache, or ~/.cache/brannoc/scan-cache; empty when
  // neither folder is known.
  static std::string UserCachePath();
  // The cache at UserCachePath; none when there is no such place.
  static std::shared_ptr<ScanCache> ForUser();

  const std::string& Path() const { return path_; }

  // What a scan with these options made of the file with this stamp, its origins under
  // the file; nothing when the file changed since, or when what was remembered does not
  // serve the options (no digests for a scan that computes them, nothing inside for one
  // that looks inside, other patterns for an archive's members).
  std::optional<FileScan> Find(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options);

  // Keeps scan, which ScanFile made with options from a whole read of the file: before
  // and after are its stamps at the start and at the end of the read. A file that
  // changed meanwhile, or shortly before, is not kept.
  void Remember(const FileStamp& before, const FileStamp& after, const ListedFile& file, const ScanOptions& options,
                const FileScan& scan);

  // Writes the table, when it changed, as one atomic replacement of the file, merged under
  // the cache folder's lock with what other runs wrote meanwhile; gives false (and the
  // system's description) when that fails, which loses only the cache.
  bool Save(std::string& error);

  // Why the cache is not used, once it was looked at: its folder or file is not one the
  // user alone can have put there (see TrustCacheFile). Empty while it is used.
  std::string Problem() const;

  // What this cache did since it was made.
  struct Counts {
    std::size_t found = 0;       // scans served
    std::size_t remembered = 0;  // scans kept
    std::size_t ignoredFiles = 0;  // cache files that could not be used
  };
  Counts GetCounts() const;

 private:
  void LoadLocked();
  std::uint32_t Today() const;

  const std::string path_;
  ScanCacheLimits limits_;
  mutable std::mutex mutex_;
  bool loaded_ = false;
  bool dirty_ = false;
  std::string problem_;
  scan_cache::Table table_;
  std::optional<FileStamp> loadedFrom_;  // the file the table was read from
  Counts counts_;
};

}  // namespace brannoc
