#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "core/dat/atomic_file.h"
#include "core/database/working_database.h"

namespace brannoc {

// The credits of a DAT file, one value per box of the save dialog.
struct DatCredits {
  std::string author;
  std::string email;
  std::string homePage;
  std::string url;
  std::string version;
  std::string date;
  std::string comment;  // may hold line breaks
  std::string emulatorName;
  std::string emulatorVersion;
  std::string plugin;  // the disabled "Plug-in:" box; remembered, never written to a DAT file
  bool noTag = false;  // "Please don't tag my database ..." ticked

  bool operator==(const DatCredits&) const = default;
};

// The emulator list of the save dialog, in its order; the last is selected at opening.
inline constexpr std::array<std::string_view, 9> kEmulatorNames = {
    "Eigthy-One 43c",
    "Pellam Classic",
    "Pellam Quire",
    "No$Cash Z80 - Zx81 Emulator",
    "Xtender 2",
    "Java Zx81 Emulator",
    "Z81 Emulator",
    "TS1000 Emulator",
    "All ZX81/TS1000/TK85 Emulators",
};

// The maker's web address that the tag block names.
inline constexpr std::string_view kMakerWebAddress = "https://brannoc.example.org/";

// A date in a locale's short date format (strftime's "%x"). localeName "" means the
// user's own (LC_ALL, LC_TIME, LANG); a locale that cannot be loaded falls back to "C".
// The process's global locale is neither read nor changed.
std::string ShortDateText(const std::tm& date, const char* localeName = "");

// Today's date in the user's short date format.
std::string TodayShortDate();

// The save dialog's values at opening.
DatCredits DefaultDatCredits();

// Writes the DAT file (RomCenter 2.50) of the credits and every row, in row order:
// Windows-1252, CR LF after every line, line breaks inside values written as CR LF.
// The file is replaced atomically: on failure the old file stays as it was.
WriteResult WriteDatFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db);

// Appends the "[CREDITS]" lines that the DAT file and the settings file share, from
// "[CREDITS]" to the "comment=" line; commentTail follows the comment text before the
// line's end (the DAT file's tag block, or nothing).
void AppendCreditsLines(std::string& out, const DatCredits& credits, std::string_view commentTail = {});

// Appends one line: fixed text, value in Windows-1252, CR LF.
void AppendFileLine(std::string& out, std::string_view fixed, std::string_view value = {});

}  // namespace brannoc
