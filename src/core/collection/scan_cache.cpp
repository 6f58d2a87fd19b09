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
#include "core/huge_pages.h"

namespace brannoc {

namespace {

using scan_cache::KeyView;
using scan_cache::Record;

// An entry larger than this (an archive of very many members) is not kept.
constexpr std::size_t kMaxEntryBytes = std::size_t{4} << 20;

constexpr std::int64_t kNsPerDay = std::int64_t{86400} * 1000 * 1000 * 1000;

std::int64_t Ns(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t SystemNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now);
}

std::size_t NameHash(std::string_view name) { return absl::Hash<std::string_view>{}(name); }

// Remembered records go into a first piece of this size, a few hundred small files' worth,
// then into large blocks.
constexpr std::size_t kFirstPiece = std::size_t{64} * 1024;
// A file from this size on is read into a large block.
constexpr std::size_t kLargeFile = std::size_t{1} << 20;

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

void scan_cache::BlockFree::operator()(char* bytes) const {
  if (capacity >= kLargeBlock) {
    UnmapLargeBlock(bytes, capacity);
  } else {
    delete[] bytes;
  }
}

scan_cache::Block scan_cache::MakeBlock(std::size_t capacity) {
  if (capacity >= kLargeBlock) return Block(static_cast<char*>(MapLargeBlock(capacity)), BlockFree{capacity});
  return Block(new char[capacity], BlockFree{capacity});
}

// The cache file whole, within limit bytes, into a block of its own, and its stamp; read as
// ReadCacheFile reads it (no link followed, no FIFO waited on).
CacheFileRead ScanCache::ReadFile(std::uint64_t limit, Block& bytes, std::size_t& size, FileStamp& stamp) const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? CacheFileRead::kMissing : CacheFileRead::kUnusable;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
  if (ok) {
    size = static_cast<std::size_t>(st.st_size);
    bytes = scan_cache::MakeBlock(size >= kLargeFile ? std::max(size, kLargeBlock) : std::max<std::size_t>(size, 1));
    for (std::size_t done = 0; ok && done < size;) {
      const ssize_t got = ::read(fd, bytes.get() + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      ok = got > 0;
      if (ok) done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  if (!ok) return CacheFileRead::kUnusable;
  stamp = FileStamp::Of(st);
  return CacheFileRead::kRead;
}

// Thirty-two bits of the hash are plenty for the index, and keep an entry sixteen bytes.
std::size_t ScanCache::HeldHash::operator()(const KeyView& key) const {
  return static_cast<std::uint32_t>(absl::Hash<KeyView>{}(key));
}

ScanCache::Held ScanCache::HoldAt(const char* record, std::uint32_t lastUsedDay) {
  const Record read = scan_cache::RecordAt(record);
  return {record, lastUsedDay, static_cast<std::uint32_t>(HeldHash{}(KeyView{read.device, read.inode, read.name}))};
}

bool ScanCache::HeldEq::operator()(const Held& held, const KeyView& key) const {
  const Record record = scan_cache::RecordAt(held.record);
  return record.device == key.device && record.inode == key.inode && record.name == key.name;
}

bool ScanCache::HeldEq::operator()(const Held& a, const Held& b) const {
  const Record record = scan_cache::RecordAt(b.record);
  return (*this)(a, KeyView{record.device, record.inode, record.name});
}

std::uint32_t ScanCache::Today() const {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(0, limits_.now() / kNsPerDay));
}

std::shared_lock<std::shared_mutex> ScanCache::LockLoaded() {
  std::shared_lock lock(mutex_);
  while (!loaded_) {
    lock.unlock();
    {
      const std::lock_guard alone(mutex_);
      if (!loaded_) LoadLocked();
    }
    lock.lock();  // a Save may have come between: then load again
  }
  return lock;
}

void ScanCache::ForgetLocked() {
  table_ = {};
  names_ = {};
  fresh_ = {};
  kept_ = std::vector<Piece>();
  file_ = {};
  fileSize_ = 0;
  loadedFrom_.reset();
  loaded_ = false;
  dirty_ = false;
}

// The table indexes the file's records where they lie; their scans are checked only when
// one is decoded (the checksum has already told that the file is whole).
bool ScanCache::IndexFile() {
  scan_cache::RecordReader reader;
  if (!reader.Open(std::string_view(file_.get(), fileSize_), kScanCacheProgram)) return false;
  table_.reserve(reader.Count());
  names_.reserve(reader.Count());
  for (const char* at = nullptr; reader.Next(at);) {
    const Record record = scan_cache::RecordAt(at);
    if (!table_.insert(HoldAt(at, record.lastUsedDay)).second) return false;  // a key twice
    names_.insert(NameHash(record.name));
  }
  return reader.Whole();
}

void ScanCache::LoadLocked() {
  ForgetLocked();
  loaded_ = true;
  today_ = Today();
  if (!problem_.empty() || !TrustCacheFile(path_, problem_)) return;
  FileStamp stamp;
  // Twice the bound leaves room for a file another run wrote with a larger bound.
  const CacheFileRead read = ReadFile(2 * limits_.maxBytes + scan_cache::kHeaderSize, file_, fileSize_, stamp);
  if (read == CacheFileRead::kMissing) return;
  if (read == CacheFileRead::kRead && IndexFile()) {
    loadedFrom_ = stamp;
    return;
  }
  // Never trusted in part: the next Save writes the file anew.
  ForgetLocked();
  loaded_ = true;
  dirty_ = true;
  ++ignoredFiles_;
}

std::optional<FileScan> ScanCache::Find(const ListedFile& file, const std::string& path, const ScanOptions& options) {
  const auto lock = LockLoaded();
  // The stat under the shared lock keeps nothing waiting: between the load and Save, nothing
  // takes the lock alone.
  if (!names_.contains(NameHash(file.name))) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FindLocked(FileStamp::Of(st), file, options);
}

std::optional<FileScan> ScanCache::Find(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options) {
  const auto lock = LockLoaded();
  return FindLocked(stamp, file, options);
}

std::optional<FileScan> ScanCache::FindLocked(const FileStamp& stamp, const ListedFile& file,
                                              const ScanOptions& options) {
  const auto found = table_.find(KeyView{stamp.device, stamp.inode, file.name});
  if (found == table_.end()) return std::nullopt;
  const Record entry = scan_cache::RecordAt(found->record);
  if (entry.size != stamp.size || entry.mtimeNs != stamp.mtimeNs || entry.ctimeNs != stamp.ctimeNs) {
    return std::nullopt;
  }
  if (options.hashes && !entry.hashed) return std::nullopt;
  const ContainerKind kind = options.lookInside ? ContainerKindOf(file.name) : ContainerKind::None;
  if (kind != ContainerKind::None && (!entry.inside || (IsArchive(kind) && entry.patterns != options.patterns))) {
    return std::nullopt;
  }
  // A scan that does not decode is read again, and its reading replaces it.
  FileScan scan;
  if (!scan_cache::DecodeScan(entry.scan, FileOrigin(file.folder, file.name), scan)) return std::nullopt;
  // Finds side by side may mark the same entry: each marks it with the same day.
  const std::atomic_ref<std::uint32_t> lastUsed(found->lastUsedDay);
  if (lastUsed.load(std::memory_order_relaxed) != today_) {
    lastUsed.store(today_, std::memory_order_relaxed);
    dirty_.store(true, std::memory_order_relaxed);  // Save reads it under the lock alone
  }
  found_.fetch_add(1, std::memory_order_relaxed);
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
  if (before == after) Remember(before, file, options, scan);
}

void ScanCache::Remember(const FileStamp& stamp, const ListedFile& file, const ScanOptions& options,
                         const FileScan& scan) {
  if (limits_.now() - std::max(stamp.mtimeNs, stamp.ctimeNs) < limits_.settleNs) return;
  if (scan.rows.empty()) return;
  const RowOrigin& origin = scan.rows.front().origin;
  if (origin.Empty() || origin.Link()->kind != OriginNode::Kind::File || origin.Link()->name != file.name) return;
  const ContainerKind kind = options.lookInside ? ContainerKindOf(file.name) : ContainerKind::None;
  Record record;
  record.device = stamp.device;
  record.inode = stamp.inode;
  record.size = stamp.size;
  record.mtimeNs = stamp.mtimeNs;
  record.ctimeNs = stamp.ctimeNs;
  record.hashed = options.hashes;
  record.inside = kind != ContainerKind::None;
  record.name = file.name;
  if (IsArchive(kind)) record.patterns = options.patterns;

  const auto lock = LockLoaded();
  if (!problem_.empty()) return;
  record.lastUsedDay = today_;
  std::string encoded;
  encoded.reserve(256);
  if (!scan_cache::AppendRecord(encoded, record, scan, origin) || encoded.size() > kMaxEntryBytes) return;
  const auto hash = static_cast<std::uint32_t>(HeldHash{}(KeyView{record.device, record.inode, record.name}));
  {
    const std::lock_guard kept(keptMutex_);
    if (kept_.empty() || kept_.back().block.get_deleter().capacity - kept_.back().size < encoded.size()) {
      kept_.push_back({scan_cache::MakeBlock(std::max(kept_.empty() ? kFirstPiece : kLargeBlock, encoded.size())), 0});
    }
    Piece& piece = kept_.back();
    char* const at = piece.block.get() + piece.size;
    std::memcpy(at, encoded.data(), encoded.size());
    piece.size += encoded.size();
    // The same file remembered twice: the later scan wins.
    const Held held{at, today_, hash};
    if (const auto [it, inserted] = fresh_.insert(held); !inserted) {
      fresh_.erase(it);
      fresh_.insert(held);
    }
  }
  dirty_.store(true, std::memory_order_relaxed);
  remembered_.fetch_add(1, std::memory_order_relaxed);
}

bool ScanCache::Save(std::string& error) {
  const std::lock_guard lock(mutex_);
  if (!loaded_ || !dirty_ || !problem_.empty()) {
    ForgetLocked();
    return true;
  }
  // Something put in the cache's place since it was read is not written through.
  if (!TrustCacheFile(path_, problem_)) {
    ForgetLocked();
    return true;
  }
  // One run at a time reads what the others wrote and replaces the file; this run's
  // entries win. Their file, read whole, is taken whole or not at all.
  const CacheFolderLock folderLock(path_);
  // What this run remembered wins over what the file held, into the larger of the two.
  if (fresh_.size() >= table_.size()) {
    table_.swap(fresh_);
    table_.insert(fresh_.begin(), fresh_.end());
  } else {
    for (const Held& held : fresh_) {
      if (const auto [it, inserted] = table_.insert(held); !inserted) {
        table_.erase(it);
        table_.insert(held);
      }
    }
  }
  fresh_ = {};
  Block theirs;
  std::size_t theirSize = 0;
  FileStamp stamp;
  if (ReadFile(2 * limits_.maxBytes + scan_cache::kHeaderSize, theirs, theirSize, stamp) == CacheFileRead::kRead &&
      (!loadedFrom_ || !(stamp == *loadedFrom_))) {
    scan_cache::RecordReader reader;
    Index records;
    if (reader.Open(std::string_view(theirs.get(), theirSize), kScanCacheProgram)) {
      records.reserve(reader.Count());
      bool whole = true;
      for (const char* at = nullptr; whole && reader.Next(at);) {
        whole = records.insert(HoldAt(at, scan_cache::RecordAt(at).lastUsedDay)).second;
      }
      if (whole && reader.Whole()) table_.insert(records.begin(), records.end());
    }
  }

  // Old entries go; then, beyond the bounds, the least recently used.
  const std::uint32_t today = Today();
  const std::uint64_t fixedBytes = scan_cache::kHeaderSize + 4 + kScanCacheProgram.size() + 8;
  std::uint64_t total = fixedBytes;
  for (auto it = table_.begin(); it != table_.end();) {
    if (today > it->lastUsedDay && today - it->lastUsedDay > limits_.maxAgeDays) {
      table_.erase(it++);
    } else {
      total += scan_cache::RecordAt(it->record).Bytes();
      ++it;
    }
  }
  if (table_.size() > limits_.maxEntries || total > limits_.maxBytes) {
    std::vector<Held> byUse(table_.begin(), table_.end());
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const Held& a, const Held& b) { return a.lastUsedDay > b.lastUsedDay; });
    total = fixedBytes;
    bool full = false;
    for (std::size_t i = 0; i < byUse.size(); ++i) {
      const std::size_t bytes = scan_cache::RecordAt(byUse[i].record).Bytes();
      full = full || i >= limits_.maxEntries || total + bytes > limits_.maxBytes;
      if (full) {
        table_.erase(byUse[i]);
      } else {
        total += bytes;
      }
    }
  }

  scan_cache::FileWriter writer(kScanCacheProgram, table_.size(), static_cast<std::size_t>(total - fixedBytes));
  for (const Held& held : table_) {
    writer.Put(held.record, scan_cache::RecordAt(held.record).Bytes(), held.lastUsedDay);
  }
  // The bytes go to the writer as they are, not copied again.
  AtomicFileWriter file(path_);
  file.Buffer() = std::move(writer).Finish();
  const WriteResult written = file.Commit();
  if (!written.ok) error = written.error;
  ForgetLocked();
  return written.ok;
}

std::string ScanCache::Problem() const {
  const std::shared_lock lock(mutex_);
  return problem_;
}

ScanCache::Counts ScanCache::GetCounts() const { return {found_.load(), remembered_.load(), ignoredFiles_.load()}; }

}  // namespace brannoc
