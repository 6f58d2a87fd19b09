#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// What a DAT file cannot hold of a value as it stands, and so was written otherwise.
struct ValueChanges {
  bool separator = false;  // "¬", the field separator, written as kSeparatorSubstitute
  bool lineBreak = false;  // a line break (CR LF, LF or CR) written as one blank
  bool character = false;  // a character Windows-1252 cannot hold written as "?"

  bool Any() const { return separator || lineBreak || character; }
  ValueChanges& operator|=(const ValueChanges& other);
};

// What stands for "¬" inside a value, so that the value stays one field.
inline constexpr char kSeparatorSubstitute = '_';

// A row that the DAT file holds otherwise than the database.
struct ChangedRow {
  int position = 0;     // in the database's order at the time of the save
  std::string dosName;  // as the database holds it
  ValueChanges changes;
};

// What a save wrote otherwise than the database and the credits hold.
struct DatChanges {
  std::vector<ChangedRow> rows;
  // In the credits only "¬" (which would make the line read back as a row) and
  // characters are changed; a multi-line comment keeps its lines.
  ValueChanges credits;

  bool Any() const { return !rows.empty() || credits.Any(); }
};

// Told, during a long write, how many rows of how many are written: every so many rows and
// once all are.
using WriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What runs a write that tells its progress (a window shows it); RunWrite runs the write
// through runner, or as it is when there is none.
using WriteRunner = std::function<void(const std::function<void(const WriteProgress&)>& write)>;
inline void RunWrite(const WriteRunner& runner, const std::function<void(const WriteProgress&)>& write) {
  if (runner) {
    runner(write);
  } else {
    write({});
  }
}

// Calls progress, when given, after every 16,384th row and after the last.
inline void TellRowsWritten(const WriteProgress& progress, std::uint64_t done, std::uint64_t total) {
  if (progress && (done % 16384 == 0 || done == total)) progress(done, total);
}

// Writes the DAT file (RomCenter 2.50) of the credits and every row, in row order:
// Windows-1252, CR LF after every line. A value never splits its line or its field: in a
// row's values "¬" and line breaks are written as substitutes, and "¬" in the credits
// too; only the comment runs over several lines. What was written otherwise goes to
// changes when given. The file is replaced atomically: on failure the old file stays as
// it was.
WriteResult WriteDatFile(const std::string& path, const DatCredits& credits, const WorkingDatabase& db,
                         DatChanges* changes = nullptr, const WriteProgress& progress = {});

// Appends the "[CREDITS]" lines that the DAT file and the settings file share, from
// "[CREDITS]" to the "comment=" line; commentTail follows the comment text before the
// line's end (the DAT file's tag block, or nothing). Gives false when a character
// Windows-1252 cannot hold was written as "?".
bool AppendCreditsLines(std::string& out, const DatCredits& credits, std::string_view commentTail = {});

// Appends one line: fixed text, value in Windows-1252, CR LF. Gives false as
// AppendCreditsLines does.
bool AppendFileLine(std::string& out, std::string_view fixed, std::string_view value = {});

}  // namespace brannoc
