#include "core/collection/scan_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/collection/file_reading.h"
#include "core/collection/tape_formats.h"
#include "core/dat/atomic_file.h"
#include "core/dat/private_cache.h"

namespace brannoc {

namespace {

using scan_cache::Entry;
using scan_cache::Key;

// An entry larger than this (an archive of very many members) is not kept.
constexpr std::size_t kMaxEntryBytes = std::size_t{4} << 20;

constexpr std::int64_t kNsPerDay = std::int64_t{86400} * 1000 * 1000 * 1000;

std::int64_t Ns(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t SystemNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now);
}

// The cache file whole, within limit bytes, and its stamp.
CacheFileRead ReadCacheFileStamped(const std::string& path, std::uint64_t limit, std::string& bytes, FileStamp& stamp) {
  struct stat st {};
  const CacheFileRead read = ReadCacheFile(path, limit, bytes, &st);
  if (read == CacheFileRead::kRead) stamp = FileStamp::Of(st);
  return read;
}

// What an entry adds to the file, about.
std::uint64_t EntryBytes(const Key& key, const Entry& entry) {
  return 70 + key.name.size() + entry.patterns.size() + entry.scan.size();
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.mtimeNs = Ns(st.st_mtim);
  stamp.ctimeNs = Ns(st.st_ctim);
  return stamp;
}

ScanCache::ScanCache(std::string path, ScanCacheLimits limits) : path_(std::move(path)), limits_(std::move(limits)) {
  if (!limits_.now) limits_.now = SystemNow;
}

std::string ScanCache::UserCachePath() { return UserCacheFile("scan-cache"); }

std::shared_ptr<ScanCache> ScanCache::ForUser() {
  std::string path = UserCachePath();
  if (path.empty()) return nullptr;
  return std::make_shared<ScanCache>(std::move(path));
}

std::uint32_t ScanCache::Today() const {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(0, limits_.now() / kNsPerDay));
}

void ScanCache::LoadLocked() {
  loaded_ = true;
  dirty_ = false;
  table_.clear();
  loadedFrom_.reset();
  if (!problem_.empty() || !TrustCacheFile(path_, problem_)) return;
  std::string bytes;
  FileStamp stamp;
  // Twice the bound leaves room for a file another run wrote with a larger bound.
  const CacheFileRead read =
      ReadCacheFileStamped(path_, 2 * limits_.maxBytes + scan_cache::kHeaderSize, bytes, stamp);
  if (read == CacheFileRead::kMissing) return;
  if (read == CacheFileRead::kRead && scan_cache::ReadTable(bytes, kScanCacheProgram, table_)) {
    loadedFrom_ = stamp;
    return;
  }
  // Never trusted in part: the next Save writes the file anew.
  table_.clear();
  dirty_ = true;
  ++counts_.ignoredFiles;
}

std::optional<FileScan> ScanCache::Find(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options) {
  const ContainerKind kind = options.lookInside ? ContainerKindOf(file.name) : ContainerKind::None;
  std::string bytes;
  {
    const std::lock_guard lock(mutex_);
    if (!loaded_) LoadLocked();
    const auto found = table_.find(Key{stamp.device, stamp.inode, file.name});
    if (found == table_.end()) return std::nullopt;
    Entry& entry = found->second;
    if (entry.size != stamp.size || entry.mtimeNs != stamp.mtimeNs || entry.ctimeNs != stamp.ctimeNs) {
      return std::nullopt;
    }
    if (options.hashes && !entry.hashed) return std::nullopt;
    if (kind != ContainerKind::None &&
        (!entry.inside || (IsArchive(kind) && entry.patterns != options.patterns))) {
      return std::nullopt;
    }
    const std::uint32_t today = Today();
    if (entry.lastUsedDay != today) {
      entry.lastUsedDay = today;
      dirty_ = true;
    }
    bytes = entry.scan;
    ++counts_.found;
  }
  FileScan scan;
  if (!scan_cache::DecodeScan(bytes, FileOrigin(file.folder, file.name), scan)) return std::nullopt;
  // A file's own row is the same whether the scan looked inside it or not.
  if (kind == ContainerKind::None) {
    scan.rows.resize(1);
    scan.warnings.clear();
  }
  if (!options.hashes) {
    for (DatabaseItem& row : scan.rows) row.digests.reset();
  }
  return scan;
}

void ScanCache::Remember(const FileStamp& before, const FileStamp& after, const ListedFile& file,
                         const ScanOptions& options, const FileScan& scan) {
  if (before != after) return;
  if (limits_.now() - std::max(before.mtimeNs, before.ctimeNs) < limits_.settleNs) return;
  if (scan.rows.empty()) return;
  const RowOrigin& origin = scan.rows.front().origin;
  if (origin.Empty() || origin.Link()->kind != OriginNode::Kind::File || origin.Link()->name != file.name) return;
  Entry entry;
  entry.scan = scan_cache::EncodeScan(scan, origin);
  if (entry.scan.empty() || entry.scan.size() > kMaxEntryBytes) return;
  const ContainerKind kind = options.lookInside ? ContainerKindOf(file.name) : ContainerKind::None;
  entry.size = before.size;
  entry.mtimeNs = before.mtimeNs;
  entry.ctimeNs = before.ctimeNs;
  entry.lastUsedDay = Today();
  entry.hashed = options.hashes;
  entry.inside = kind != ContainerKind::None;
  if (IsArchive(kind)) entry.patterns = options.patterns;

  const std::lock_guard lock(mutex_);
  if (!loaded_) LoadLocked();
  if (!problem_.empty()) return;
  table_.insert_or_assign(Key{before.device, before.inode, file.name}, std::move(entry));
  dirty_ = true;
  ++counts_.remembered;
}

bool ScanCache::Save(std::string& error) {
  const std::lock_guard lock(mutex_);
  const auto forget = [this] {
    table_ = {};
    loaded_ = false;
    dirty_ = false;
  };
  if (!loaded_ || !dirty_ || !problem_.empty()) {
    forget();
    return true;
  }
  // Something put in the cache's place since it was read is not written through.
  if (!TrustCacheFile(path_, problem_)) {
    forget();
    return true;
  }
  // One run at a time reads what the others wrote and replaces the file; this run's
  // entries win.
  const CacheFolderLock folderLock(path_);
  std::string bytes;
  FileStamp stamp;
  if (ReadCacheFileStamped(path_, 2 * limits_.maxBytes + scan_cache::kHeaderSize, bytes, stamp) ==
          CacheFileRead::kRead &&
      (!loadedFrom_ || !(stamp == *loadedFrom_))) {
    scan_cache::Table theirs;
    if (scan_cache::ReadTable(bytes, kScanCacheProgram, theirs)) {
      for (auto& [key, entry] : theirs) table_.try_emplace(key, std::move(entry));
    }
  }
  bytes = {};

  // Old entries go; then, beyond the bounds, the least recently used.
  const std::uint32_t today = Today();
  std::vector<std::pair<std::uint32_t, const Key*>> byUse;
  for (auto it = table_.begin(); it != table_.end();) {
    if (today > it->second.lastUsedDay && today - it->second.lastUsedDay > limits_.maxAgeDays) {
      table_.erase(it++);
    } else {
      byUse.emplace_back(it->second.lastUsedDay, &it->first);
      ++it;
    }
  }
  std::stable_sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::uint64_t total = scan_cache::kHeaderSize + 64;
  std::vector<Key> dropped;
  for (std::size_t i = 0; i < byUse.size(); ++i) {
    const Key& key = *byUse[i].second;
    total += EntryBytes(key, table_.at(key));
    if (i >= limits_.maxEntries || total > limits_.maxBytes) dropped.push_back(key);
  }
  for (const Key& key : dropped) table_.erase(key);

  const WriteResult written = WriteFileAtomically(path_, scan_cache::WriteTable(table_, kScanCacheProgram));
  if (!written.ok) error = written.error;
  forget();
  return written.ok;
}

std::string ScanCache::Problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

ScanCache::Counts ScanCache::GetCounts() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace brannoc
