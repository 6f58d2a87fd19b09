#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audit/catalogue.h"
#include "core/database/row_origin.h"
#include "core/database/working_database.h"

namespace brannoc {

// A row of the working database as the audit saw it: the row may change or go afterwards.
struct AuditedRow {
  std::uint64_t serial = 0;
  std::string dosName;
  std::string length;
  std::string crc;
  RowOrigin origin;  // empty for a row imported or typed in
  // Its MD5 and SHA-1 where known: its own, or worked out when the audit read its bytes.
  std::shared_ptr<const FileDigests> digests;
  // The own row of a tape, archive or recording the scan read as one (IsContainerRow): its
  // programs are rows of their own, so it is never told as unknown.
  bool container = false;
};

// What an audit found: per catalogue ROM the first row in list order that matches it, and
// the rows that match no ROM (containers' own rows among them, for the moves out of the
// collection; what is told as unknown leaves them out).
struct AuditResult {
  Catalogue catalogue;
  std::vector<std::optional<AuditedRow>> found;  // one per catalogue ROM, in catalogue order
  std::vector<AuditedRow> unknown;               // in list order
  bool cancelled = false;                        // stopped before its end: nothing in it counts

  std::size_t HaveCount() const;
  std::size_t MissingCount() const { return found.size() - HaveCount(); }
  // The unknown rows that are told: all but the containers' own rows.
  std::size_t UnknownCount() const;
};

// Told how many of the candidate rows were looked at; false stops the audit.
using AuditProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Compares the working database with the catalogue, which it does not change. A row
// matches a ROM when both length and file CRC-32 are equal and, where the ROM gives an MD5
// or a SHA-1 and the row's bytes can be read again (through its origin, so inside tapes
// and archives too; or the row already knows its digests), those are equal as well: a
// CRC-32 match with another SHA-1 is no match. A ROM without a size or a CRC-32 matches
// nothing. Rows are read only where a ROM's size and CRC-32 already match them.
AuditResult RunAudit(const WorkingDatabase& db, Catalogue catalogue, const AuditProgress& progress = {});

}  // namespace brannoc
