#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/audit/audit.h"

namespace brannoc {

// What happened to one found program on its way into the rebuild folder.
enum class RebuildOutcome {
  Copied,    // written under its catalogue name (into its game's new zip)
  Exists,    // a file of that name holds the same bytes already (a zip, its game's ROMs)
  Conflict,  // a file of that name holds other bytes (a zip, anything else; or the name was
             // taken in the zip by an earlier ROM of the game): left alone
  Unread,    // the program could not be read again from its source (error says why)
};

struct RebuildStep {
  RebuildOutcome outcome = RebuildOutcome::Copied;
  std::string source;  // the path of the file the program came from
  std::string place;   // its place inside that file; empty for a loose file
  std::string target;  // the path it was, or would have been, written to (the game's zip)
  std::string member;  // its name inside the zip; empty for a loose file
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

// A catalogue game's name as the file name of its zip: CatalogueFileName's, cut (never
// within a character) to leave room for ".zip" within 255 bytes, then ".zip".
std::string CatalogueZipName(std::string_view game);

// A catalogue ROM's name inside its game's zip: its "/" folders kept, each step made safe
// by CatalogueFileName's rules (".." and a "\" so cannot lead out of the folder it is
// unpacked into), empty and "." steps left out; a name that leaves nothing is "unnamed".
std::string CatalogueMemberName(std::string_view romName);

// Writes into dir (made when missing) one TorrentZip archive (MakeTorrentZip) per
// catalogue game the audit found a ROM of in a file, named CatalogueZipName(game), holding
// the game's found ROMs under CatalogueMemberName(rom), their bytes read as
// RebuildUnderCatalogueNames reads them. Games go in catalogue order, each game's steps
// in its ROMs' order, told once its zip is settled: one per found ROM, Copied when the zip
// is written; when a file of the zip's name is there already, Exists when it is a zip
// holding exactly those ROMs (names, sizes and CRC-32s), else Conflict, and the file is
// left alone. A ROM that cannot be read is Unread and the zip is written without it; a
// ROM whose name an earlier ROM of the game took is a Conflict. Zips are written
// atomically and never replace a file. false from step stops (the zip of the game at
// hand stays). Gives false with error when a zip cannot be made or written (the folder,
// the disk, more than a zip holds): then the rebuild stops there.
bool RebuildIntoZips(const AuditResult& audit, const std::string& dir,
                     const std::function<bool(const RebuildStep&)>& step, std::string& error);

}  // namespace brannoc
