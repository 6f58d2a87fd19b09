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
//   header (32 bytes): "BrnScanC", u32 format (1), u32 0, u64 payload length, u64 XXH3-64
//     of the payload
//   payload: string program (whose scans these are), u64 entries, then per entry
//     u64 device, u64 inode, string name, u64 size, i64 mtime ns, i64 ctime ns,
//     u32 last day used, u8 flags (1: digests, 2: looked inside), string patterns,
//     string scan
//   scan (what ScanFile gave, its origins relative to the file): u32 links, then per link
//     u32 parent (0: the file, else a link before it, from 1), u8 kind (2: member,
//     3: program, 4: program of a sound recording), u32 index, string name, and for kind 4
//     f64 (IEEE 754 bits as u64) the second it starts at; u32 rows (at least 1, the first the file's
//     own, at link 0), then per row u32 link, the fields as strings, string icon, u8
//     digests (1: MD5, 2: SHA-1), the 16 and 20 bytes of those given; u32 warnings, then
//     per warning u32 link, string message.
// A reader takes nothing from a file that differs from this in any byte it checks.

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint32_t kFormat = 1;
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

// The bytes of scan, whose rows and warnings all lie at file or inside it; empty when some
// does not (nothing is then remembered).
std::string EncodeScan(const FileScan& scan, const RowOrigin& file);

// The scan that EncodeScan's bytes give, its origins under file; false (scan left
// unspecified) for bytes that EncodeScan cannot have written.
bool DecodeScan(std::string_view bytes, const RowOrigin& file, FileScan& scan);

// The whole file for table, made by program.
std::string WriteTable(const Table& table, std::string_view program);

// The table in file; false (table emptied) when file is not one that WriteTable wrote for
// program, or is damaged: a cache that cannot be checked whole is never used in part.
bool ReadTable(std::string_view file, std::string_view program, Table& table);

// The header for a payload: what WriteTable puts before it. For the fuzz harness, which
// reaches the payload's reader with it.
std::string Seal(std::string_view payload);

}  // namespace brannoc::scan_cache
