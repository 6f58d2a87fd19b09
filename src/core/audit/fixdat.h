#pragma once

#include <string>

#include "core/audit/audit.h"
#include "core/dat/atomic_file.h"

namespace brannoc {

// Writes the ROMs that the audit found missing as a Logiqx XML datafile (valid against the
// Logiqx datafile DTD, UTF-8), so that other tools can hunt for them: a header that names
// the catalogue they came from (date the day given, as YYYY-MM-DD), then per game, in
// catalogue order, its description and its missing ROMs with their size, CRC-32, MD5 and
// SHA-1 as the catalogue gave them. Names keep their text; what XML cannot hold (control
// characters, bytes that are not UTF-8) becomes U+FFFD. The file is replaced atomically,
// unless it is protected as a DAT file would be (CheckSaveTarget): then nothing is written
// and the error is kProtectedFileText.
// Nothing missing writes nothing: the caller tells so.
WriteResult WriteFixdat(const std::string& path, const AuditResult& audit, const std::string& date);

}  // namespace brannoc
