#include "core/collection/scan_cache_format.h"

#include <bit>
#include <cstring>
#include <vector>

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
constexpr std::size_t kMinEntry = 8 + 8 + 4 + 8 + 8 + 8 + 4 + 1 + 4 + 4;

void PutU8(std::string& out, std::uint8_t value) { out += static_cast<char>(value); }

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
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
  std::vector<OriginLink> links;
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

}  // namespace

std::string EncodeScan(const FileScan& scan, const RowOrigin& file) {
  const OriginNode* const fileNode = file.Link().get();
  if (scan.rows.empty() || fileNode == nullptr || scan.rows.front().origin.Link().get() != fileNode) return {};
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
    const DatabaseItem& row = scan.rows[r];
    const std::uint32_t link = number(row.origin);
    if ((r == 0) != (link == 0)) return {};
    PutU32(records, link);
    for (const std::string& field : row.fields) PutString(records, field);
    PutString(records, row.icon);
    const FileDigests none;
    const FileDigests& digests = row.digests ? *row.digests : none;
    PutU8(records, static_cast<std::uint8_t>((digests.hasMd5 ? kMd5Flag : 0) | (digests.hasSha1 ? kSha1Flag : 0)));
    if (digests.hasMd5) records.append(reinterpret_cast<const char*>(digests.md5.data()), digests.md5.size());
    if (digests.hasSha1) records.append(reinterpret_cast<const char*>(digests.sha1.data()), digests.sha1.size());
  }
  PutU32(records, static_cast<std::uint32_t>(scan.warnings.size()));
  for (const ScanWarning& warning : scan.warnings) {
    PutU32(records, number(warning.where));
    PutString(records, warning.message);
  }
  if (outside) return {};
  std::string bytes;
  bytes.reserve(4 + links.size() + records.size());
  PutU32(bytes, linkCount);
  bytes += links;
  bytes += records;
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

std::string WriteTable(const Table& table, std::string_view program) {
  std::string payload;
  PutString(payload, program);
  PutU64(payload, table.size());
  for (const auto& [key, entry] : table) {
    PutU64(payload, key.device);
    PutU64(payload, key.inode);
    PutString(payload, key.name);
    PutU64(payload, entry.size);
    PutU64(payload, static_cast<std::uint64_t>(entry.mtimeNs));
    PutU64(payload, static_cast<std::uint64_t>(entry.ctimeNs));
    PutU32(payload, entry.lastUsedDay);
    PutU8(payload, static_cast<std::uint8_t>((entry.hashed ? kHashedFlag : 0) | (entry.inside ? kInsideFlag : 0)));
    PutString(payload, entry.patterns);
    PutString(payload, entry.scan);
  }
  return Seal(payload) + payload;
}

bool ReadTable(std::string_view file, std::string_view program, Table& table) {
  table.clear();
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
  const std::string_view payload = file.substr(kHeaderSize);
  if (Checksum(payload) != checksum) return false;

  Reader in(payload);
  if (in.String() != program) return false;
  const std::size_t count = in.Count(in.U64(), kMinEntry);
  table.reserve(count);
  for (std::size_t i = 0; i < count && in.Ok(); ++i) {
    Key key;
    key.device = in.U64();
    key.inode = in.U64();
    key.name = in.String();
    Entry entry;
    entry.size = in.U64();
    entry.mtimeNs = static_cast<std::int64_t>(in.U64());
    entry.ctimeNs = static_cast<std::int64_t>(in.U64());
    entry.lastUsedDay = in.U32();
    const std::uint8_t flags = in.U8();
    entry.hashed = (flags & kHashedFlag) != 0;
    entry.inside = (flags & kInsideFlag) != 0;
    entry.patterns = in.String();
    entry.scan = in.String();
    if ((flags & ~(kHashedFlag | kInsideFlag)) != 0 || (!entry.inside && !entry.patterns.empty())) in.Fail();
    if (in.Ok() && !ParseScan(entry.scan, nullptr, nullptr)) in.Fail();
    if (in.Ok() && !table.emplace(std::move(key), std::move(entry)).second) in.Fail();  // a key twice
  }
  if (!in.AtEnd()) {
    table.clear();
    return false;
  }
  return true;
}

}  // namespace brannoc::scan_cache
