#include "core/database/kept_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include <absl/container/flat_hash_map.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/dat/private_cache.h"

namespace brannoc {

namespace {

constexpr std::uint8_t kLinkRecord = 1;
constexpr std::uint8_t kRowRecord = 2;
constexpr std::uint8_t kTimeFollows = 128;
constexpr std::uint8_t kMd5Flag = 1;
constexpr std::uint8_t kSha1Flag = 2;
constexpr std::size_t kHeaderSize = kKeptListMagic.size() + 4 + 8;
constexpr std::size_t kChecksumSize = 8;
// The fewest bytes a row takes: counts read from the file are held to what the rest could
// hold before anything is reserved for them.
constexpr std::size_t kMinRow = 1 + 4 + 4 * (kColumnCount + 1) + 1;
// Links deeper than any scan makes are refused: a chain is freed link by link, one call
// inside the other.
constexpr std::size_t kMaxDepth = 256;
// A larger file is not read.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 30;
// The bytes gathered before they are hashed and handed to the file.
constexpr std::size_t kPiece = std::size_t{64} << 10;
const std::uint64_t kNoTime = std::bit_cast<std::uint64_t>(-1.0);

void PutU8(std::string& out, std::uint8_t value) { out += static_cast<char>(value); }

template <typename T>
void PutLittle(std::string& out, T value) {
  char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes, sizeof bytes);
}

void PutString(std::string& out, std::string_view text) {
  PutLittle<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads from bytes, never past their end; after the first read that would, every read
// gives zeros and Ok() stays false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }
  std::size_t Left() const { return ok_ ? bytes_.size() - at_ : 0; }
  void Fail() { ok_ = false; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  std::string_view Bytes(std::size_t size) {
    if (!ok_ || size > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    at_ += size;
    return bytes_.substr(at_ - size, size);
  }
  std::string_view String() { return Bytes(U32()); }

  // A count of records of at least minSize bytes each, which the rest can hold.
  std::size_t Count(std::uint64_t count, std::size_t minSize) {
    if (count > Left() / minSize) ok_ = false;
    return ok_ ? static_cast<std::size_t>(count) : 0;
  }

 private:
  std::uint64_t Little(std::size_t size) {
    const std::string_view bytes = Bytes(size);
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Writes the records of a list into out, each link once where it can tell: the links
// above rows go into a table, and a row's own link, which is rarely another's, is only
// remembered until the next row (a tape's own row comes before its programs).
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}

  void Row(const ListRowView& row) {
    const std::uint32_t link = RowLink(row.origin);
    PutU8(out_, kRowRecord);
    PutLittle<std::uint32_t>(out_, link);
    for (const std::string_view field : row.fields) PutString(out_, field);
    PutString(out_, row.icon);
    const FileDigests none;
    const FileDigests& digests = row.digests ? *row.digests : none;
    PutU8(out_, static_cast<std::uint8_t>((digests.hasMd5 ? kMd5Flag : 0) | (digests.hasSha1 ? kSha1Flag : 0)));
    if (digests.hasMd5) out_.append(reinterpret_cast<const char*>(digests.md5.data()), digests.md5.size());
    if (digests.hasSha1) out_.append(reinterpret_cast<const char*>(digests.sha1.data()), digests.sha1.size());
  }

 private:
  std::uint32_t RowLink(const OriginNode* node) {
    if (node == nullptr) return 0;
    if (node == lastRowLink_) return lastRowNumber_;
    if (const auto found = above_.find(node); found != above_.end()) return found->second;
    const std::uint32_t parent = AboveLink(node->parent.get());
    lastRowLink_ = node;
    lastRowNumber_ = PutLink(*node, parent);
    return lastRowNumber_;
  }

  std::uint32_t AboveLink(const OriginNode* node) {
    if (node == nullptr) return 0;
    if (node == lastAbove_) return lastAboveNumber_;
    std::uint32_t number = Known(node);
    if (number == 0) {
      // The links not written yet, from this one up; written from the top down.
      std::vector<const OriginNode*> missing;
      std::uint32_t parent = 0;
      for (const OriginNode* up = node; up != nullptr; up = up->parent.get()) {
        parent = Known(up);
        if (parent != 0) break;
        missing.push_back(up);
      }
      for (auto down = missing.rbegin(); down != missing.rend(); ++down) {
        parent = PutLink(**down, parent);
        above_.emplace(*down, parent);
      }
      number = parent;
    }
    lastAbove_ = node;
    lastAboveNumber_ = number;
    return number;
  }

  // The number of a link already written and in the table (a row's own link goes there once
  // it is found above another row); 0 when none.
  std::uint32_t Known(const OriginNode* node) {
    if (const auto found = above_.find(node); found != above_.end()) return found->second;
    if (node != lastRowLink_) return 0;
    above_.emplace(node, lastRowNumber_);
    return lastRowNumber_;
  }

  std::uint32_t PutLink(const OriginNode& node, std::uint32_t parent) {
    const std::uint64_t time = std::bit_cast<std::uint64_t>(node.at);
    PutU8(out_, kLinkRecord);
    PutLittle<std::uint32_t>(out_, parent);
    PutU8(out_, static_cast<std::uint8_t>(static_cast<std::uint8_t>(node.kind) | (time != kNoTime ? kTimeFollows : 0)));
    PutLittle<std::uint32_t>(out_, node.index);
    PutString(out_, node.name);
    if (time != kNoTime) PutLittle<std::uint64_t>(out_, time);
    return ++links_;
  }

  std::string& out_;
  absl::flat_hash_map<const OriginNode*, std::uint32_t> above_;
  const OriginNode* lastRowLink_ = nullptr;
  std::uint32_t lastRowNumber_ = 0;
  const OriginNode* lastAbove_ = nullptr;
  std::uint32_t lastAboveNumber_ = 0;
  std::uint32_t links_ = 0;
};

void PutHeader(std::string& out, std::uint64_t rows) {
  out += kKeptListMagic;
  PutLittle<std::uint32_t>(out, kKeptListFormat);
  PutLittle<std::uint64_t>(out, rows);
}

void Seal(std::string& file) { PutLittle<std::uint64_t>(file, XXH3_64bits(file.data(), file.size())); }

bool ReadRecords(Reader& in, std::vector<DatabaseItem>& rows) {
  const std::size_t count = in.Count(in.U64(), kMinRow);
  rows.reserve(count);
  std::vector<OriginLink> links;
  std::vector<std::uint16_t> depths;
  while (rows.size() < count && in.Ok()) {
    const std::uint8_t record = in.U8();
    if (record == kLinkRecord) {
      const std::uint32_t parent = in.U32();
      const std::uint8_t kind = in.U8();
      const std::uint32_t index = in.U32();
      const std::string_view name = in.String();
      const std::uint64_t time = (kind & kTimeFollows) != 0 ? in.U64() : kNoTime;
      if ((kind & ~kTimeFollows) > static_cast<std::uint8_t>(OriginNode::Kind::Program) || parent > links.size()) {
        in.Fail();
      }
      if (!in.Ok()) break;
      const std::size_t depth = parent == 0 ? 1 : std::size_t{depths[parent - 1]} + 1;
      if (depth > kMaxDepth) {
        in.Fail();
        break;
      }
      auto node = std::make_shared<OriginNode>();
      node->parent = parent == 0 ? nullptr : links[parent - 1];
      node->name = name;
      node->index = index;
      node->kind = static_cast<OriginNode::Kind>(kind & ~kTimeFollows);
      node->at = std::bit_cast<double>(time);
      links.push_back(std::move(node));
      depths.push_back(static_cast<std::uint16_t>(depth));
    } else if (record == kRowRecord) {
      const std::uint32_t link = in.U32();
      if (link > links.size()) in.Fail();
      DatabaseItem row;
      for (std::string& field : row.fields) field = in.String();
      row.icon = in.String();
      const std::uint8_t flags = in.U8();
      if ((flags & ~(kMd5Flag | kSha1Flag)) != 0) in.Fail();
      FileDigests digests;
      if ((flags & kMd5Flag) != 0) {
        const std::string_view md5 = in.Bytes(digests.md5.size());
        if (in.Ok()) std::memcpy(digests.md5.data(), md5.data(), md5.size());
        digests.hasMd5 = true;
      }
      if ((flags & kSha1Flag) != 0) {
        const std::string_view sha1 = in.Bytes(digests.sha1.size());
        if (in.Ok()) std::memcpy(digests.sha1.data(), sha1.data(), sha1.size());
        digests.hasSha1 = true;
      }
      if (!in.Ok()) break;
      if (link != 0) row.origin = RowOrigin(links[link - 1]);
      if (digests.Any()) row.digests = std::make_shared<const FileDigests>(digests);
      rows.push_back(std::move(row));
    } else {
      in.Fail();
    }
  }
  return in.AtEnd();
}

// Gives the file 0600 before its bytes are written: the replacement takes the bits of the
// file it replaces.
bool MakePrivate(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  struct stat st {};
  const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  ((st.st_mode & 07777) == 0600 || ::fchmod(fd, 0600) == 0);
  if (!ok) why = path + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace

std::string KeptListPath() { return UserStateFile("last-list"); }

std::string EncodeKeptList(const ListSnapshot& snapshot) {
  std::string file;
  PutHeader(file, snapshot.RowCount());
  RecordWriter writer(file);
  snapshot.ForEachRow([&writer](const ListRowView& row) { writer.Row(row); });
  Seal(file);
  return file;
}

std::string SealKeptList(std::string_view records) {
  std::string file(kKeptListMagic);
  PutLittle<std::uint32_t>(file, kKeptListFormat);
  file += records;
  Seal(file);
  return file;
}

bool DecodeKeptList(std::string_view file, std::vector<DatabaseItem>& rows, std::string& why) {
  rows.clear();
  if (file.size() < kHeaderSize + kChecksumSize || !file.starts_with(kKeptListMagic)) {
    why = "not a kept list";
    return false;
  }
  Reader header(file.substr(kKeptListMagic.size()));
  if (const std::uint32_t format = header.U32(); format != kKeptListFormat) {
    why = "a kept list of another version of Brannoc (format " + std::to_string(format) + ")";
    return false;
  }
  const std::string_view sealed = file.substr(0, file.size() - kChecksumSize);
  if (Reader(file.substr(sealed.size())).U64() != XXH3_64bits(sealed.data(), sealed.size())) {
    why = "a kept list that is damaged or cut short";
    return false;
  }
  Reader in(sealed.substr(kKeptListMagic.size() + 4));
  if (!ReadRecords(in, rows)) {
    rows.clear();
    why = "a kept list that is damaged";
    return false;
  }
  return true;
}

WriteResult WriteKeptList(const std::string& path, const ListSnapshot& snapshot) {
  if (path.empty()) return WriteResult::Failure("no folder to keep the list in: neither XDG_STATE_HOME nor HOME is set");
  std::string why;
  if (!TrustCacheFile(path, why) || !MakePrivate(path, why)) return WriteResult::Failure(why);
  AtomicFileWriter file(path);
  // The bytes are hashed piece by piece on their way to the file, which never holds the
  // whole list in memory.
  std::string& out = file.Buffer();
  XXH3_state_t hash;
  XXH3_64bits_reset(&hash);
  std::size_t hashed = 0;
  const auto pass = [&] {
    XXH3_64bits_update(&hash, out.data() + hashed, out.size() - hashed);
    const bool ok = file.FlushIfFull();
    hashed = out.size();
    return ok;
  };
  PutHeader(out, snapshot.RowCount());
  RecordWriter writer(out);
  bool ok = true;
  snapshot.ForEachRow([&](const ListRowView& row) {
    if (!ok) return;
    writer.Row(row);
    if (out.size() - hashed >= kPiece) ok = pass();
  });
  if (ok) ok = pass();
  if (!ok) return WriteResult::Failure(path + ": " + file.Error());
  PutLittle<std::uint64_t>(out, XXH3_64bits_digest(&hash));
  WriteResult result = file.Commit();
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

bool ReadKeptList(const std::string& path, WorkingDatabase& db, std::string& why) {
  if (path.empty()) {
    why = "no folder the list could be kept in: neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  try {
    if (!TrustCacheFile(path, why)) return false;
    std::string bytes;
    switch (ReadCacheFile(path, kMaxFileBytes, bytes)) {
      case CacheFileRead::kMissing:
        why = path + ": no list was kept";
        return false;
      case CacheFileRead::kUnusable:
        why = path + ": cannot be read whole (not a regular file, or larger than 4 GiB)";
        return false;
      case CacheFileRead::kRead:
        break;
    }
    std::vector<DatabaseItem> rows;
    if (!DecodeKeptList(bytes, rows, why)) {
      why = path + ": " + why;
      return false;
    }
    db.ReplaceItems(std::move(rows));
    return true;
  } catch (const std::bad_alloc&) {
    why = path + ": too large to read into memory";
    return false;
  }
}

KeptListWriter::KeptListWriter(std::string path, std::chrono::milliseconds delay)
    : path_(std::move(path)), delay_(delay) {
  thread_ = std::thread(&KeptListWriter::Run, this);
}

KeptListWriter::~KeptListWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void KeptListWriter::Keep(ListSnapshot snapshot) {
  {
    const std::lock_guard lock(mutex_);
    if (!waiting_) waitingSince_ = std::chrono::steady_clock::now();
    waiting_ = std::move(snapshot);
    ++kept_;
  }
  wake_.notify_all();
}

WriteResult KeptListWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = kept_;
  ++flushing_;
  wake_.notify_all();
  written_.wait(lock, [&] { return done_ >= target; });
  --flushing_;
  return last_;
}

WriteResult KeptListWriter::LastResult() const {
  const std::lock_guard lock(mutex_);
  return last_;
}

void KeptListWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return waiting_.has_value() || stopping_; });
    if (!waiting_) return;
    wake_.wait_until(lock, waitingSince_ + delay_, [&] { return flushing_ > 0 || stopping_; });
    std::optional<ListSnapshot> snapshot = std::exchange(waiting_, std::nullopt);
    const std::uint64_t number = kept_;
    lock.unlock();
    WriteResult result;
    try {
      result = WriteKeptList(path_, *snapshot);
    } catch (const std::exception& error) {
      result = WriteResult::Failure(path_ + ": " + error.what());
    }
    // Its rows go before the lock is taken again, off the way of Keep.
    snapshot.reset();
    lock.lock();
    last_ = std::move(result);
    done_ = number;
    written_.notify_all();
  }
}

}  // namespace brannoc
