#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/audit/audit.h"

namespace brannoc {

// What happened to one found program on its way into the rebuild folder.
enum class RebuildOutcome {
  Copied,    // written under its catalogue name
  Exists,    // a file of that name holds the same bytes already
  Conflict,  // a file of that name holds other bytes: left alone
  Unread,    // the program could not be read again from its source (error says why)
};

struct RebuildStep {
  RebuildOutcome outcome = RebuildOutcome::Copied;
  std::string source;  // the path of the file the program came from
  std::string place;   // its place inside that file; empty for a loose file
  std::string target;  // the path it was, or would have been, written to
  std::string error;   // why, for Unread
};

// A catalogue ROM name as a file name in a folder of its own: path separators, control
// characters (C0, DEL and C1), the characters other file systems refuse (: * ? " < > |) and
// bytes that are not UTF-8 become "_", blanks at either end and dots at the end go, a name
// that leaves nothing (or "..") is "unnamed", and a leading dot becomes "_" (no hidden
// file, and never a name of the program's own temporary files); at most 255 bytes, cut
// before the extension.
std::string CatalogueFileName(std::string_view romName);

// Copies each program the audit found into dir (made when missing) under its catalogue
// ROM's name, in catalogue order: a loose file's bytes, or an inner program's .P bytes
// read again through its origin. Sources are only read; targets are written atomically
// and never replace an existing file. Rows without a file (imported or typed in) are left
// out. step is told each outcome; false from it stops. Gives false with error when a
// target cannot be written (the folder, the disk): then the rebuild stops there.
bool RebuildUnderCatalogueNames(const AuditResult& audit, const std::string& dir,
                                const std::function<bool(const RebuildStep&)>& step, std::string& error);

}  // namespace brannoc
