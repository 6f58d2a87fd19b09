#include "core/collection/scan_cache_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <absl/container/inlined_vector.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace brannoc::scan_cache {

namespace {

constexpr char kMagic[8] = {'B', 'r', 'n', 'S', 'c', 'a', 'n', 'C'};
constexpr std::uint8_t kHashedFlag = 1;
constexpr std::uint8_t kInsideFlag = 2;
constexpr std::uint8_t kMd5Flag = 1;
constexpr std::uint8_t kSha1Flag = 2;

// The fewest bytes each record can take: counts read from the file are held to what the
// rest of the file could hold before anything is reserved for them.
constexpr std::size_t kMinLink = 4 + 1 + 4 + 4;
constexpr std::size_t kMinRow = 4 + 4 * kColumnCount + 4 + 1;
constexpr std::size_t kMinWarning = 4 + 4;

// Where the fields after a record's five 64-bit numbers lie in it.
constexpr std::size_t kLastUsedAt = 5 * 8;
constexpr std::size_t kFlagsAt = kLastUsedAt + 4;
constexpr std::size_t kNameSizeAt = kFlagsAt + 1;
constexpr std::size_t kPatternsSizeAt = kNameSizeAt + 4;
constexpr std::size_t kScanSizeAt = kPatternsSizeAt + 4;
static_assert(kScanSizeAt + 4 == kRecordFixedSize);

void PutU8(std::string& out, std::uint8_t value) { out += static_cast<char>(value); }

template <typename T>
void PutLittle(std::string& out, T value) {
  char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes, sizeof bytes);
}

void PutU32(std::string& out, std::uint32_t value) { PutLittle(out, value); }
void PutU64(std::string& out, std::uint64_t value) { PutLittle(out, value); }

template <typename T>
T GetLittle(const char* bytes) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | static_cast<std::uint8_t>(bytes[i]));
  }
  return value;
}

void PutString(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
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

  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }

  std::string_view Bytes(std::size_t size) {
    if (!Take(size)) return {};
    return bytes_.substr(at_ - size, size);
  }
  std::string_view String() { return Bytes(U32()); }

  // A count of records of at least minSize bytes each, which the rest can hold.
  std::size_t Count(std::uint64_t count, std::size_t minSize) {
    if (count > Left() / minSize) ok_ = false;
    return ok_ ? static_cast<std::size_t>(count) : 0;
  }

  void Fail() { ok_ = false; }

 private:
  bool Take(std::size_t size) {
    if (!ok_ || size > bytes_.size() - at_) {
      ok_ = false;
      return false;
    }
    at_ += size;
    return true;
  }

  std::uint64_t Little(int size) {
    if (!Take(static_cast<std::size_t>(size))) return 0;
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
      value = value << 8 | static_cast<std::uint8_t>(bytes_[at_ - static_cast<std::size_t>(size) + static_cast<std::size_t>(i)]);
    }
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Parses a scan's bytes; builds it under file into scan when scan is given, else only checks.
bool ParseScan(std::string_view bytes, const RowOrigin* file, FileScan* scan) {
  Reader in(bytes);
  const std::size_t linkCount = in.Count(in.U32(), kMinLink);
  absl::InlinedVector<OriginLink, 4> links;
  if (scan) {
    links.reserve(linkCount + 1);
    links.push_back(file->Link());
  }
  for (std::size_t i = 1; i <= linkCount && in.Ok(); ++i) {
    const std::uint32_t parent = in.U32();
    const std::uint8_t kind = in.U8();
    const std::uint32_t index = in.U32();
    const std::string_view name = in.String();
    double at = -1;
    if (kind == kRecordedLink) {
      const std::uint64_t bits = in.U64();
      at = std::bit_cast<double>(bits);
      if (!(at >= 0 && at < 1e9)) in.Fail();
    }
    if (parent >= i) in.Fail();
    if (kind != static_cast<std::uint8_t>(OriginNode::Kind::Member) &&
        kind != static_cast<std::uint8_t>(OriginNode::Kind::Program) && kind != kRecordedLink) {
      in.Fail();
    }
    if (!in.Ok() || !scan) continue;
    const RowOrigin above(links[parent]);
    if (kind == static_cast<std::uint8_t>(OriginNode::Kind::Member)) {
      links.push_back(MemberOrigin(above, index, std::string(name)).Link());
    } else if (kind == kRecordedLink) {
      links.push_back(RecordedProgramOrigin(above, index, std::string(name), at).Link());
    } else {
      links.push_back(ProgramOrigin(above, index, std::string(name)).Link());
    }
  }
  const std::uint32_t rowCount = in.U32();
  const std::size_t rows = in.Count(rowCount, kMinRow);
  if (rows == 0) in.Fail();
  if (scan && in.Ok()) scan->rows.reserve(rows);
  for (std::size_t r = 0; r < rows && in.Ok(); ++r) {
    const std::uint32_t link = in.U32();
    if (link > linkCount || (r == 0) != (link == 0)) in.Fail();
    DatabaseItem row;
    for (std::string& field : row.fields) {
      const std::string_view text = in.String();
      if (scan) field = text;
    }
    const std::string_view icon = in.String();
    const std::uint8_t flags = in.U8();
    if ((flags & ~(kMd5Flag | kSha1Flag)) != 0) in.Fail();
    FileDigests digests;
    if (flags & kMd5Flag) {
      const std::string_view md5 = in.Bytes(digests.md5.size());
      if (in.Ok()) std::memcpy(digests.md5.data(), md5.data(), md5.size());
      digests.hasMd5 = true;
    }
    if (flags & kSha1Flag) {
      const std::string_view sha1 = in.Bytes(digests.sha1.size());
      if (in.Ok()) std::memcpy(digests.sha1.data(), sha1.data(), sha1.size());
      digests.hasSha1 = true;
    }
    if (!in.Ok() || !scan) continue;
    row.icon = icon;
    if (digests.Any()) row.digests = std::make_shared<const FileDigests>(digests);
    row.origin = RowOrigin(links[link]);
    scan->rows.push_back(std::move(row));
  }
  const std::size_t warnings = in.Count(in.U32(), kMinWarning);
  for (std::size_t w = 0; w < warnings && in.Ok(); ++w) {
    const std::uint32_t link = in.U32();
    const std::string_view message = in.String();
    if (link > linkCount) in.Fail();
    if (in.Ok() && scan) scan->warnings.push_back({RowOrigin(links[link]), std::string(message)});
  }
  return in.AtEnd();
}

std::uint64_t Checksum(std::string_view payload) { return XXH3_64bits(payload.data(), payload.size()); }

// A row's record, at its link: what follows the links.
void PutRow(std::string& out, const DatabaseItem& row, std::uint32_t link) {
  PutU32(out, link);
  for (const std::string& field : row.fields) PutString(out, field);
  PutString(out, row.icon);
  const FileDigests none;
  const FileDigests& digests = row.digests ? *row.digests : none;
  PutU8(out, static_cast<std::uint8_t>((digests.hasMd5 ? kMd5Flag : 0) | (digests.hasSha1 ? kSha1Flag : 0)));
  if (digests.hasMd5) out.append(reinterpret_cast<const char*>(digests.md5.data()), digests.md5.size());
  if (digests.hasSha1) out.append(reinterpret_cast<const char*>(digests.sha1.data()), digests.sha1.size());
}

void PutWarning(std::string& out, const ScanWarning& warning, std::uint32_t link) {
  PutU32(out, link);
  PutString(out, warning.message);
}

// The scan of a file with nothing found inside it (most files): its own row alone, and
// warnings at the file; no links, and nothing to number them by.
bool OnlyTheFile(const FileScan& scan, const OriginNode* fileNode) {
  return scan.rows.size() == 1 &&
         std::all_of(scan.warnings.begin(), scan.warnings.end(),
                     [fileNode](const ScanWarning& warning) { return warning.where.Link().get() == fileNode; });
}

void PutRecord(std::string& out, const Record& record) {
  char fixed[kRecordFixedSize];
  char* at = fixed;
  const auto put = [&at](auto value) {
    for (std::size_t i = 0; i < sizeof value; ++i) *at++ = static_cast<char>(value >> (8 * i));
  };
  put(record.device);
  put(record.inode);
  put(record.size);
  put(static_cast<std::uint64_t>(record.mtimeNs));
  put(static_cast<std::uint64_t>(record.ctimeNs));
  put(record.lastUsedDay);
  put(static_cast<std::uint8_t>((record.hashed ? kHashedFlag : 0) | (record.inside ? kInsideFlag : 0)));
  put(static_cast<std::uint32_t>(record.name.size()));
  put(static_cast<std::uint32_t>(record.patterns.size()));
  put(static_cast<std::uint32_t>(record.scan.size()));
  out.append(fixed, sizeof fixed);
  out += record.name;
  out += record.patterns;
  out += record.scan;
}

}  // namespace

bool AppendScan(std::string& out, const FileScan& scan, const RowOrigin& file) {
  const OriginNode* const fileNode = file.Link().get();
  if (scan.rows.empty() || fileNode == nullptr || scan.rows.front().origin.Link().get() != fileNode) return false;
  if (OnlyTheFile(scan, fileNode)) {
    PutU32(out, 0);
    PutU32(out, 1);
    PutRow(out, scan.rows.front(), 0);
    PutU32(out, static_cast<std::uint32_t>(scan.warnings.size()));
    for (const ScanWarning& warning : scan.warnings) PutWarning(out, warning, 0);
    return true;
  }
  // Links are numbered in the order first met, each after its parent: rows of one
  // container share their container's link, as a scan made them.
  absl::flat_hash_map<const OriginNode*, std::uint32_t> numbers = {{fileNode, 0}};
  std::string links;
  std::uint32_t linkCount = 0;
  bool outside = false;
  const auto number = [&](const RowOrigin& origin) -> std::uint32_t {
    std::vector<const OriginNode*> chain;
    const OriginNode* node = origin.Link().get();
    for (; node != nullptr && !numbers.contains(node); node = node->parent.get()) chain.push_back(node);
    if (node == nullptr) {
      outside = true;
      return 0;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const OriginNode* link = *it;
      if (link->kind != OriginNode::Kind::Member && link->kind != OriginNode::Kind::Program) {
        outside = true;
        return 0;
      }
      const bool recorded = link->kind == OriginNode::Kind::Program && link->at >= 0;
      PutU32(links, numbers.at(link->parent.get()));
      PutU8(links, recorded ? kRecordedLink : static_cast<std::uint8_t>(link->kind));
      PutU32(links, link->index);
      PutString(links, link->name);
      if (recorded) PutU64(links, std::bit_cast<std::uint64_t>(link->at));
      numbers[link] = ++linkCount;
    }
    return numbers.at(origin.Link().get());
  };

  std::string records;
  PutU32(records, static_cast<std::uint32_t>(scan.rows.size()));
  for (std::size_t r = 0; r < scan.rows.size(); ++r) {
    const std::uint32_t link = number(scan.rows[r].origin);
    if ((r == 0) != (link == 0)) return false;
    PutRow(records, scan.rows[r], link);
  }
  PutU32(records, static_cast<std::uint32_t>(scan.warnings.size()));
  for (const ScanWarning& warning : scan.warnings) PutWarning(records, warning, number(warning.where));
  if (outside) return false;
  out.reserve(out.size() + 4 + links.size() + records.size());
  PutU32(out, linkCount);
  out += links;
  out += records;
  return true;
}

std::string EncodeScan(const FileScan& scan, const RowOrigin& file) {
  std::string bytes;
  if (!AppendScan(bytes, scan, file)) return {};
  return bytes;
}

bool DecodeScan(std::string_view bytes, const RowOrigin& file, FileScan& scan) {
  scan = {};
  return !file.Empty() && ParseScan(bytes, &file, &scan);
}

std::string Seal(std::string_view payload) {
  std::string header(kMagic, sizeof kMagic);
  PutU32(header, kFormat);
  PutU32(header, 0);
  PutU64(header, payload.size());
  PutU64(header, Checksum(payload));
  return header;
}

FileWriter::FileWriter(std::string_view program, std::uint64_t records, std::size_t recordBytes) {
  file_.reserve(kHeaderSize + 4 + program.size() + 8 + recordBytes);
  file_.resize(kHeaderSize);  // sealed by Finish, once the payload is whole
  PutString(file_, program);
  PutU64(file_, records);
}

bool AppendRecord(std::string& out, const Record& record, const FileScan& scan, const RowOrigin& file) {
  const std::size_t start = out.size();
  Record fixed = record;
  fixed.scan = {};
  PutRecord(out, fixed);
  const std::size_t scanAt = out.size();
  if (!AppendScan(out, scan, file)) {
    out.resize(start);
    return false;
  }
  const auto scanSize = static_cast<std::uint32_t>(out.size() - scanAt);
  for (std::size_t i = 0; i < 4; ++i) out[start + kScanSizeAt + i] = static_cast<char>(scanSize >> (8 * i));
  return true;
}

Record RecordAt(const char* bytes) {
  Record record;
  record.device = GetLittle<std::uint64_t>(bytes);
  record.inode = GetLittle<std::uint64_t>(bytes + 8);
  record.size = GetLittle<std::uint64_t>(bytes + 16);
  record.mtimeNs = static_cast<std::int64_t>(GetLittle<std::uint64_t>(bytes + 24));
  record.ctimeNs = static_cast<std::int64_t>(GetLittle<std::uint64_t>(bytes + 32));
  record.lastUsedDay = GetLittle<std::uint32_t>(bytes + kLastUsedAt);
  const auto flags = static_cast<std::uint8_t>(bytes[kFlagsAt]);
  record.hashed = (flags & kHashedFlag) != 0;
  record.inside = (flags & kInsideFlag) != 0;
  const char* at = bytes + kRecordFixedSize;
  record.name = {at, GetLittle<std::uint32_t>(bytes + kNameSizeAt)};
  record.patterns = {at += record.name.size(), GetLittle<std::uint32_t>(bytes + kPatternsSizeAt)};
  record.scan = {at + record.patterns.size(), GetLittle<std::uint32_t>(bytes + kScanSizeAt)};
  return record;
}

void FileWriter::Put(const Record& record) { PutRecord(file_, record); }

void FileWriter::Put(const char* record, std::size_t bytes, std::uint32_t lastUsedDay) {
  const std::size_t day = file_.size() + kLastUsedAt;
  file_.append(record, bytes);
  for (std::size_t i = 0; i < 4; ++i) file_[day + i] = static_cast<char>(lastUsedDay >> (8 * i));
}

std::string FileWriter::Finish() && {
  const std::string header = Seal(std::string_view(file_).substr(kHeaderSize));
  file_.replace(0, kHeaderSize, header);
  return std::move(file_);
}

bool RecordReader::Open(std::string_view file, std::string_view program) {
  ok_ = false;
  Reader header(file.substr(0, std::min(file.size(), kHeaderSize)));
  const std::string_view magic = header.Bytes(sizeof kMagic);
  const std::uint32_t format = header.U32();
  const std::uint32_t reserved = header.U32();
  const std::uint64_t length = header.U64();
  const std::uint64_t checksum = header.U64();
  if (!header.AtEnd() || magic != std::string_view(kMagic, sizeof kMagic) || format != kFormat || reserved != 0 ||
      length != file.size() - kHeaderSize) {
    return false;
  }
  payload_ = file.substr(kHeaderSize);
  if (Checksum(payload_) != checksum) return false;
  Reader in(payload_);
  if (in.String() != program) return false;
  count_ = in.Count(in.U64(), kRecordFixedSize);
  if (!in.Ok()) return false;
  at_ = payload_.size() - in.Left();
  read_ = 0;
  ok_ = true;
  return true;
}

bool RecordReader::Next(const char*& record) {
  if (!ok_ || read_ == count_) return false;
  ok_ = false;
  if (payload_.size() - at_ < kRecordFixedSize) return false;
  const char* const fixed = payload_.data() + at_;
  const auto flags = static_cast<std::uint8_t>(fixed[kFlagsAt]);
  const std::uint64_t nameSize = GetLittle<std::uint32_t>(fixed + kNameSizeAt);
  const std::uint64_t patternsSize = GetLittle<std::uint32_t>(fixed + kPatternsSizeAt);
  const std::uint64_t scanSize = GetLittle<std::uint32_t>(fixed + kScanSizeAt);
  if (nameSize + patternsSize + scanSize > payload_.size() - at_ - kRecordFixedSize) return false;
  if ((flags & ~(kHashedFlag | kInsideFlag)) != 0 || ((flags & kInsideFlag) == 0 && patternsSize != 0)) return false;
  record = fixed;
  at_ += kRecordFixedSize + nameSize + patternsSize + scanSize;
  ++read_;
  ok_ = true;
  return true;
}

std::string WriteTable(const Table& table, std::string_view program) {
  std::size_t bytes = 0;
  for (const auto& [key, entry] : table) {
    bytes += kRecordFixedSize + key.name.size() + entry.patterns.size() + entry.scan.size();
  }
  FileWriter writer(program, table.size(), bytes);
  for (const auto& [key, entry] : table) {
    writer.Put({key.device, key.inode, entry.size, entry.mtimeNs, entry.ctimeNs, entry.lastUsedDay, entry.hashed,
                entry.inside, key.name, entry.patterns, entry.scan});
  }
  return std::move(writer).Finish();
}

bool ReadTable(std::string_view file, std::string_view program, Table& table) {
  table.clear();
  RecordReader reader;
  if (!reader.Open(file, program)) return false;
  table.reserve(reader.Count());
  bool whole = true;
  for (const char* at = nullptr; whole && reader.Next(at);) {
    const Record record = RecordAt(at);
    whole = ParseScan(record.scan, nullptr, nullptr) &&
            table
                .try_emplace(Key{record.device, record.inode, std::string(record.name)},
                             Entry{record.size, record.mtimeNs, record.ctimeNs, record.lastUsedDay, record.hashed,
                                   record.inside, std::string(record.patterns), std::string(record.scan)})
                .second;  // not a key twice
  }
  if (!whole || !reader.Whole()) {
    table.clear();
    return false;
  }
  return true;
}

}  // namespace brannoc::scan_cache
