#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"

namespace brannoc {

struct AuditResult;
class ProgramRunner;

// The name RetroArch gives the ZX81's database: playlist entries name it (with ".lpl"),
// and thumbnails lie in a folder of this name.
inline constexpr std::string_view kRetroArchSystem = "Sinclair - ZX 81";

// Where an export writes; an empty target is not written.
struct RetroArchTargets {
  std::string playlist;    // the playlist file (NAME.lpl)
  std::string thumbnails;  // the thumbnails folder, as RetroArch's own is laid out
};

struct RetroArchExportResult {
  bool ok = false;
  std::string error;                  // why the export failed or stopped
  std::size_t entries = 0;            // programs and tapes in the playlist
  std::size_t programsWritten = 0;    // files written into the folder beside the playlist
  std::size_t thumbnailsWritten = 0;  // PNG files
  std::vector<std::string> warnings;  // what was left out, and why
};

// Told the work done and the work there is: a step per entry read, then, for thumbnails,
// one per entry run (the total grows by those once all are read). Runs call it from their
// threads, one call at a time. False stops the export.
using RetroArchProgress = std::function<bool(std::size_t done, std::size_t total)>;

// The rows as RetroArch has ZX81 games: a playlist and the thumbnails of its entries.
//
// An entry per row whose bytes a ZX81 loads (or a program file, .P or .81, which the run
// then tells cut short), in list order; rows imported or typed in and other files have
// none. A tape file (.tzx, .t81, .p81) is one entry with its own path, its programs none
// of their own, so that programs that load each other play as the tape. A program in a zip
// archive (not in one inside another) is "ARCHIVE.zip#MEMBER", as RetroArch opens one.
// Programs of a recording, programs nested deeper or in other archives, and files that
// RetroArch's ZX81 core would not take by their extension, are written as .p files (a
// tape as its own kind) into the folder beside the playlist named after it ("games.lpl":
// "games-programs/"), under safe names unique whatever their case. Paths are absolute; a
// path that is no UTF-8 is written out too, as JSON holds only UTF-8.
//
// An entry's label is its catalogue game where the audit found its row (a tape's: its own
// row's, else its first program's found), else its ZX81 name, else its DOS name; labels
// are unique whatever their case, also as thumbnail names: one that comes again gets its
// DOS name added ("FROG (frog2.p)"), then a number. Its crc32 is the CRC-32 of the file its
// path names ("0A1B2C3D|crc", upper case).
//
// Thumbnails (need the runner) go to THUMBNAILS/Sinclair - ZX 81/Named_Snaps/LABEL.png,
// the running screen, and Named_Titles/LABEL.png, the title screen (see ProgramRun), as
// 256 x 192 PNG files; in LABEL each of & * / : ` " < > ? \ | is "_" (RetroArchThumbnailName).
//
// Files are replaced atomically. A playlist that is protected as a DAT file would be
// (CheckSaveTarget) fails the export before anything is written; a program or thumbnail
// file that is protected, or a symbolic link, is left as it is with a warning, as is one
// whose name would be longer than 255 bytes (a program then leaves the playlist). The folders made below THUMBNAILS and beside the playlist
// must be folders, not links, so nothing is written outside them; nothing is ever removed
// there. Programs and thumbnails are written before the playlist, so that a failure or a
// stop leaves an earlier playlist as it was.
RetroArchExportResult ExportRetroArch(const std::vector<DatabaseItem>& rows, const AuditResult* audit,
                                      const ProgramRunner* runner, const RetroArchTargets& targets,
                                      const RetroArchProgress& progress = {});

// A label's thumbnail file name, as RetroArch looks it up: & * / : ` " < > ? \ | as "_",
// then ".png".
std::string RetroArchThumbnailName(std::string_view label);

// The folder beside a playlist that takes the programs written for it: its name without
// ".lpl" (any case), then "-programs".
std::string PlaylistProgramsFolder(const std::string& playlist);

// Text as a JSON string with its quotes: " and \ escaped, control characters (C0 and DEL)
// as \u00XX, each byte that is not part of valid UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace brannoc
