#include "core/audit/audit.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/collection/container_programs.h"
#include "core/collection/row_program.h"
#include "core/zx81/digests.h"

namespace brannoc {

namespace {

struct Key {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;

  bool operator==(const Key&) const = default;
  template <typename H>
  friend H AbslHashValue(H state, const Key& key) {
    return H::combine(std::move(state), key.size, key.crc);
  }
};

std::optional<Key> RowKey(const DatabaseItem& row) {
  Key key;
  const std::string& length = row.fields[kLength];
  const std::string& crc = row.fields[kCrc32Files];
  if (length.empty() || crc.size() != 8) return std::nullopt;
  if (std::from_chars(length.data(), length.data() + length.size(), key.size).ptr != length.data() + length.size()) {
    return std::nullopt;
  }
  if (std::from_chars(crc.data(), crc.data() + crc.size(), key.crc, 16).ptr != crc.data() + crc.size()) {
    return std::nullopt;
  }
  return key;
}

// The digests of the rows that had to be looked at, each read at most once.
class RowDigests {
 public:
  explicit RowDigests(const WorkingDatabase& db) : db_(db) {}

  // The row's digests: its own, or worked out from its bytes; nothing when they cannot be read.
  const FileDigests* Of(std::size_t index) {
    const DatabaseItem& row = db_.Items()[index];
    if (row.digests && row.digests->hasMd5 && row.digests->hasSha1) return row.digests.get();
    const auto [at, fresh] = read_.try_emplace(index);
    if (fresh) {
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (ReadRowBytes(row.origin, bytes, error)) {
        at->second = std::make_shared<const FileDigests>(ComputeDigests(bytes));
      }
    }
    return at->second.get();
  }

  // What is known of the row's digests without reading it: those read for Of, or its own.
  std::shared_ptr<const FileDigests> Known(std::size_t index) const {
    const auto at = read_.find(index);
    if (at != read_.end() && at->second) return at->second;
    return db_.Items()[index].digests;
  }

 private:
  const WorkingDatabase& db_;
  absl::flat_hash_map<std::size_t, std::shared_ptr<const FileDigests>> read_;
};

// Whether the row's digests agree with the ROM's, where both are known.
bool DigestsAgree(const FileDigests& rom, const FileDigests* row) {
  if (row == nullptr) return true;
  if (rom.hasMd5 && row->hasMd5 && rom.md5 != row->md5) return false;
  if (rom.hasSha1 && row->hasSha1 && rom.sha1 != row->sha1) return false;
  return true;
}

AuditedRow Audited(const DatabaseItem& row, std::shared_ptr<const FileDigests> digests) {
  return {row.serial, row.fields[kDosName], row.fields[kLength], row.fields[kCrc32Files], row.origin,
          std::move(digests), IsContainerRow(row)};
}

}  // namespace

std::size_t AuditResult::HaveCount() const {
  return static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [](const auto& row) { return row.has_value(); }));
}

std::size_t AuditResult::UnknownCount() const {
  return static_cast<std::size_t>(
      std::count_if(unknown.begin(), unknown.end(), [](const AuditedRow& row) { return !row.container; }));
}

AuditResult RunAudit(const WorkingDatabase& db, Catalogue catalogue, const AuditProgress& progress) {
  AuditResult result;
  const std::vector<DatabaseItem>& items = db.Items();
  // The rows of each size and CRC-32, in list order.
  absl::flat_hash_map<Key, std::vector<std::size_t>> rowsByKey;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto key = RowKey(items[i])) rowsByKey[*key].push_back(i);
  }
  std::vector<char> matched(items.size(), 0);
  RowDigests digests(db);
  result.found.resize(catalogue.roms.size());
  for (std::size_t r = 0; r < catalogue.roms.size(); ++r) {
    if (progress && !progress(r, catalogue.roms.size())) {
      result.cancelled = true;
      break;
    }
    const CatalogueRom& rom = catalogue.roms[r];
    if (!rom.size || !rom.crc) continue;
    const auto candidates = rowsByKey.find(Key{*rom.size, *rom.crc});
    if (candidates == rowsByKey.end()) continue;
    const bool checkDigests = rom.digests.Any();
    for (const std::size_t index : candidates->second) {
      if (checkDigests && !DigestsAgree(rom.digests, digests.Of(index))) continue;
      // Every row that matches is known, not only the first.
      matched[index] = 1;
      if (!result.found[r]) result.found[r] = Audited(items[index], digests.Known(index));
    }
  }
  if (!result.cancelled && progress) progress(catalogue.roms.size(), catalogue.roms.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!matched[i]) result.unknown.push_back(Audited(items[i], digests.Known(i)));
  }
  result.catalogue = std::move(catalogue);
  return result;
}

}  // namespace brannoc
