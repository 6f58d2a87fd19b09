#pragma once

#include <string>

#include "core/dat/dat_format.h"
#include "core/dat/file_bytes.h"
#include "core/database/working_database.h"
#include "core/user_prompt.h"

namespace brannoc {

// The texts of the save dialog's messages.
inline constexpr const char* kOverwriteTitle = "This exist...";
inline constexpr const char* kOverwriteText = " This file already exist.\r\nDo you want overwrite it ?";
inline constexpr const char* kProtectedFileText =
    "This datafile is a protected file (Read only or hiden...)\r\nPlease modify its attribute.";
inline constexpr const char* kChangedValuesTitle = "Saved with changes";

// How many DOS names the message about changed rows shows.
inline constexpr std::size_t kChangedRowsShown = 5;

// What stands at a path chosen for saving.
enum class SaveTarget {
  Missing,    // nothing: the file will be created
  Writable,   // a file that may be overwritten
  Protected,  // hidden (its name starts with "."), not a regular file, or not writable
};

// Hidden files count as existing. A file is not writable when the user may not write it
// or when no one may (no write permission bit at all), so that a file marked read-only
// stays protected even for the administrator.
SaveTarget CheckSaveTarget(const std::string& path);

// How a save went.
enum class SaveStatus {
  Saved,        // the DAT file was written
  ChooseAgain,  // the user declined to overwrite, or the target is protected: show the file dialog again
  Failed,       // the DAT file could not be written; the old one stands as it was
};

struct SaveOutcome {
  SaveStatus status = SaveStatus::Saved;
  bool settingsWritten = false;
  std::string error;   // the system's description when Failed
  DatChanges changes;  // when Saved: what the DAT file holds otherwise than the database
};

// The kinds of change in words, such as: the field separator "¬" written as "_"; line
// breaks written as blanks.
std::string ValueChangesText(const ValueChanges& changes);

// The message told after a save that changed values: how many rows, the first
// kChangedRowsShown DOS names, whether the credits changed, and how.
std::string ChangedValuesMessage(const DatChanges& changes);

// The save dialog's work once a file name was chosen:
// 1. an existing target is confirmed with the overwrite question (Cancel: ChooseAgain);
// 2. a protected target is told as a "File error:" (ChooseAgain); nothing is written;
// 3. the settings file at settingsPath is written from the credits (its folder created
//    when missing) unless it is protected; a failure there is told as a "File error:" with
//    the path and the system's description, and the save goes on. An empty settingsPath
//    writes none;
// 4. the DAT file is written; a failure is told as a "File error:" with the path and the
//    system's description;
// 5. once it is written, values it holds otherwise than the database are told in one
//    message (kChangedValuesTitle).
// progress, when given, is told how far step 4 got.
SaveOutcome SaveDatabaseAs(const std::string& datPath, const std::string& settingsPath, const DatCredits& credits,
                           const WorkingDatabase& db, UserPrompt& prompt, const WriteProgress& progress = {});

// "Export Logiqx XML...": the same steps for a Logiqx XML datafile written by
// WriteLogiqxXmlFile (the overwrite question, the protected-file rule, the write and its
// failure message); it writes no settings file.
SaveOutcome ExportLogiqxXmlAs(const std::string& xmlPath, const DatCredits& credits, const WorkingDatabase& db,
                              UserPrompt& prompt, const WriteProgress& progress = {});

}  // namespace brannoc
