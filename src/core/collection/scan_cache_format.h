#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "core/collection/scan_file.h"

namespace brannoc::scan_cache {

// The scan cache's file, byte by byte (every number little-endian; a string is its length
// as a u32, then its bytes):
//   header (32 bytes): "BrnScanC", u32 format (2), u32 0, u64 payload length, u64 XXH3-64
//     of the payload
//   payload: string program (whose scans these are), u64 records, then per record
//     u64 device, u64 inode, u64 size, i64 mtime ns, i64 ctime ns, u32 last day used,
//     u8 flags (1: digests, 2: looked inside), u32 length of the name, u32 length of the
//     patterns, u32 length of the scan, then the name, the patterns and the scan
//   scan (what ScanFile gave, its origins relative to the file): u32 links, then per link
//     u32 parent (0: the file, else a link before it, from 1), u8 kind (2: member,
//     3: program, 4: program of a sound recording), u32 index, string name, and for kind 4
//     f64 (IEEE 754 bits as u64) the second it starts at; u32 rows (at least 1, the first the file's
//     own, at link 0), then per row u32 link, the fields as strings, string icon, u8
//     digests (1: MD5, 2: SHA-1), the 16 and 20 bytes of those given; u32 warnings, then
//     per warning u32 link, string message.
// A record's fixed part comes first, so that a reader takes its key and stamp from one
// place and leaves its scan as bytes until the scan is asked for. A reader takes nothing
// from a file that differs from this in any byte it checks.

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint32_t kFormat = 2;
// The bytes of a record before its name.
inline constexpr std::size_t kRecordFixedSize = 5 * 8 + 4 + 1 + 3 * 4;
// The link kind of a program of a sound recording, which carries its start time.
inline constexpr std::uint8_t kRecordedLink = 4;

// Where a file's remembered scan is found: the file, under its name there (the rows
// depend on the name as well as on the bytes).
struct Key {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;

  bool operator==(const Key&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const Key& key) {
    return H::combine(std::move(h), key.device, key.inode, key.name);
  }
};

// What a remembered scan was made of and with.
struct Entry {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint32_t lastUsedDay = 0;  // days since 1970
  bool hashed = false;            // its rows carry MD5 and SHA-1
  bool inside = false;            // it looked inside the file, a container
  std::string patterns;           // the patterns that chose an archive's members; empty otherwise
  std::string scan;               // EncodeScan's bytes

  bool operator==(const Entry&) const = default;
};

using Table = absl::flat_hash_map<Key, Entry>;

// A record, its strings viewing bytes kept elsewhere: the scan cache keeps the records in
// the file's form and reads one when it is asked for.
struct Record {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint32_t lastUsedDay = 0;
  bool hashed = false;
  bool inside = false;
  std::string_view name;
  std::string_view patterns;
  std::string_view scan;

  // What it takes in the file.
  std::size_t Bytes() const { return kRecordFixedSize + name.size() + patterns.size() + scan.size(); }
};

// Appends record in the file's form, with scan's bytes (see EncodeScan) for its scan;
// false (out as it was) when EncodeScan would give none.
bool AppendRecord(std::string& out, const Record& record, const FileScan& scan, const RowOrigin& file);

// The record in the file's form at bytes, which AppendRecord made or RecordReader found
// whole; its strings view those bytes.
Record RecordAt(const char* bytes);

// A Key whose name lies elsewhere.
struct KeyView {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string_view name;

  bool operator==(const KeyView&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const KeyView& key) {
    return H::combine(std::move(h), key.device, key.inode, key.name);
  }
};

// The bytes of scan, whose rows and warnings all lie at file or inside it; empty when some
// does not (nothing is then remembered).
std::string EncodeScan(const FileScan& scan, const RowOrigin& file);
// The same, appended to out; false (out as it was) when some row or warning lies elsewhere.
bool AppendScan(std::string& out, const FileScan& scan, const RowOrigin& file);

// The scan that EncodeScan's bytes give, its origins under file; false (scan left
// unspecified) for bytes that EncodeScan cannot have written.
bool DecodeScan(std::string_view bytes, const RowOrigin& file, FileScan& scan);

// The whole file for table, made by program.
std::string WriteTable(const Table& table, std::string_view program);

// The table in file, every record's scan checked too; false (table emptied) when file is
// not one that WriteTable wrote for program, or is damaged: a cache that cannot be checked
// whole is never used in part.
bool ReadTable(std::string_view file, std::string_view program, Table& table);

// The header for a payload: what WriteTable puts before it. For the fuzz harness, which
// reaches the payload's reader with it.
std::string Seal(std::string_view payload);

// A file made record by record: Put each of the records announced, then Finish.
class FileWriter {
 public:
  // recordBytes: what the records take together, so that the file is made in one piece.
  FileWriter(std::string_view program, std::uint64_t records, std::size_t recordBytes);
  void Put(const Record& record);
  // A record already in the file's form, bytes long, last used on another day perhaps.
  void Put(const char* record, std::size_t bytes, std::uint32_t lastUsedDay);
  // The whole file, sealed.
  std::string Finish() &&;

 private:
  std::string file_;
};

// The records of a file in their order, left in its bytes: Open checks the file whole
// (header, checksum, program), Next each record's bounds and flags; a scan is checked when
// it is decoded.
class RecordReader {
 public:
  // False when file is not one written for program, or is damaged.
  bool Open(std::string_view file, std::string_view program);
  // The records the file says it holds, no more than its bytes can.
  std::size_t Count() const { return count_; }
  // Where the next record starts (RecordAt reads it); false after the last one or at one
  // that is not whole.
  bool Next(const char*& record);
  // Every record read, and nothing after them.
  bool Whole() const { return ok_ && read_ == count_ && at_ == payload_.size(); }

 private:
  std::string_view payload_;
  std::size_t at_ = 0;
  std::size_t count_ = 0;
  std::size_t read_ = 0;
  bool ok_ = false;
};

}  // namespace brannoc::scan_cache
