#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/collection/scan_cache_format.h"
#include "core/collection/scan_file.h"
#include "core/dat/private_cache.h"

namespace brannoc {

// Whose scans a cache file holds: entries of another program are not used. The number
// goes up when what a scan makes of the same bytes changes within one version.
inline constexpr std::string_view kScanCacheProgram = "brannoc " BRANNOC_VERSION " scans 2";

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

namespace scan_cache {

// Bytes that never move once made: a large block on large pages of its own (see
// huge_pages.h), where filling a cache file's worth of small pages would cost a fault for
// each; a small one from the allocator.
struct BlockFree {
  std::size_t capacity = 0;
  void operator()(char* bytes) const;
};
using Block = std::unique_ptr<char[], BlockFree>;
Block MakeBlock(std::size_t capacity);

}  // namespace scan_cache

// Remembers, between runs, what scans made of each file: the rows (the file's own and
// those of what it holds) and the warnings, with the MD5 and SHA-1 where they were
// computed, keyed by the file's device, inode and name and checked against its size,
// mtime and ctime. A scan then reads again only the files that changed.
//
// The table is read from its file at the first look, and written back (merged with what
// other runs wrote meanwhile) by Save, after which it is forgotten until the next look. It
// is kept as the file's bytes with an index of them: a scan is decoded only when Find
// serves it. What Remember keeps goes beside it, to be written by Save: Find serves only
// what the file held, so that the looks of a scan never wait for the scans it remembers.
// A file that is not one this version of the program wrote whole (damaged, cut short, of
// another version or no cache at all) is ignored and written anew. Threads may look and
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

  // The Find below for the listed file at path, by its stamp now. That costs a stat, and
  // none for a file of a name the cache file did not hold anywhere: a scan of new files
  // costs nothing more than its reads.
  std::optional<FileScan> Find(const ListedFile& file, const std::string& path, const ScanOptions& options);

  // What a scan with these options made of the file with this stamp, as the cache file
  // held it, its origins under the file; nothing when the file changed since, or when what
  // was remembered does not serve the options (no digests for a scan that computes them,
  // nothing inside for one that looks inside, other patterns for an archive's members).
  std::optional<FileScan> Find(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options);

  // Keeps scan, which ScanFile made with options from a whole read of the file whose stamp
  // was stamp at the start of the read. A file changed shortly before the read ended is
  // not kept. One changed during the read is kept under the stamp it no longer has: the
  // next look sees its new ctime (or size) and has it read again.
  void Remember(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options, const FileScan& scan);
  // The same, where the stamp at the end of the read is known as well: a file that changed
  // meanwhile is not kept at all.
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
  // A record in the file's form, in file_ or kept_, and when it was last used (which looks
  // mark). An index of them is keyed by what each record says of its file (device, inode,
  // name), read where it lies: sixteen bytes an entry, with the key's hash, so that the
  // index grows without reading the records again.
  struct Held {
    const char* record = nullptr;
    mutable std::uint32_t lastUsedDay = 0;
    std::uint32_t hash = 0;
  };
  struct HeldHash {
    using is_transparent = void;
    std::size_t operator()(const scan_cache::KeyView& key) const;
    std::size_t operator()(const Held& held) const { return held.hash; }
  };
  static Held HoldAt(const char* record, std::uint32_t lastUsedDay);
  struct HeldEq {
    using is_transparent = void;
    bool operator()(const Held& a, const Held& b) const;
    bool operator()(const Held& held, const scan_cache::KeyView& key) const;
    bool operator()(const scan_cache::KeyView& key, const Held& held) const { return (*this)(held, key); }
  };
  using Index = absl::flat_hash_set<Held, HeldHash, HeldEq>;

  using Block = scan_cache::Block;
  struct Piece {
    Block block;
    std::size_t size = 0;
  };

  CacheFileRead ReadFile(std::uint64_t limit, Block& bytes, std::size_t& size, FileStamp& stamp) const;
  std::shared_lock<std::shared_mutex> LockLoaded();
  std::optional<FileScan> FindLocked(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options);
  void LoadLocked();
  bool IndexFile();
  void ForgetLocked();
  std::uint32_t Today() const;

  const std::string path_;
  ScanCacheLimits limits_;
  // The load and Save hold it alone; looks and Remember share it, so that between the
  // load and Save they never wait for it.
  mutable std::shared_mutex mutex_;
  bool loaded_ = false;
  std::string problem_;
  std::uint32_t today_ = 0;              // the day of the load
  std::optional<FileStamp> loadedFrom_;  // the file the table was read from
  Block file_;                           // the cache file's bytes as read
  std::size_t fileSize_ = 0;
  Index table_;                          // the file's records: fixed from the load to Save
  // The hashes of the names in table_: a look that reads no name (which would be a miss in
  // the processor's cache), and costs a needless stat only when two names share a hash.
  absl::flat_hash_set<std::size_t> names_;
  std::mutex keptMutex_;                 // Remember's own
  std::vector<Piece> kept_;              // records remembered since the load
  Index fresh_;                          // their index: these win over table_'s at Save
  std::atomic<bool> dirty_ = false;
  std::atomic<std::size_t> found_ = 0;
  std::atomic<std::size_t> remembered_ = 0;
  std::atomic<std::size_t> ignoredFiles_ = 0;
};

}  // namespace brannoc
