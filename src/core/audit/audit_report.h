#pragma once

#include <string>

#include "core/audit/audit.h"
#include "core/dat/atomic_file.h"

namespace brannoc {

// The audit as a table for spreadsheets and scripts: CSV as RFC 4180 has it (a field in
// double quotes when it holds a comma, a double quote, CR or LF, its double quotes
// doubled; CR LF after every line), UTF-8 without a byte-order mark. A header line
//   status,game,ROM,size,CRC-32,MD5,SHA-1,DOS name,origin
// then per catalogue ROM, in catalogue order, "have" or "missing" with the ROM's game,
// name, size and digests, and for "have" the DOS name and origin of the row found; then
// per unknown row, in list order, "unknown" with the row's size, digests, DOS name and
// origin. Rows of tapes, archives and recordings themselves are left out: their programs
// have lines of their own. CRC-32 is eight upper-case hexadecimal digits, MD5 and SHA-1
// lower-case; what is not known is an empty field. The origin is the file's path, and
// " > " and the place inside it for a program inside a container (RowOrigin::Text).
std::string AuditReportCsv(const AuditResult& audit);

// Writes AuditReportCsv to path atomically, unless path is protected as a DAT file would
// be (CheckSaveTarget): then nothing is written and the error is kProtectedFileText.
WriteResult WriteAuditReport(const std::string& path, const AuditResult& audit);

}  // namespace brannoc
