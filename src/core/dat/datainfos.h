#pragma once

#include <string>

#include "core/dat/atomic_file.h"
#include "core/dat/dat_format.h"
#include "core/user_prompt.h"

namespace brannoc {

inline constexpr const char* kDatainfosName = "Datainfos.ini";

// The settings file in the program's folder.
std::string DatainfosPath();

// Writes the settings file at path: every credit but the emulator version, the plug-in
// text in the [EMULATOR] "version=" line, and "brannoc= True" or "brannoc= False" for the
// no-tag choice. Replaced atomically, as a DAT file is.
WriteResult WriteDatainfos(const std::string& path, const DatCredits& credits);

// The credits remembered in the settings file at path, through ten reads of
// ReadIniValue in this order: author, email, HomePage, url, version, date, comment
// ([CREDITS]), refname and version ([EMULATOR], the latter into the plug-in text), and
// brannoc ([TAG]), which sets noTag when it reads "TRUE" in any case. The emulator
// version is not remembered and stays empty. A missing file is told once per read.
DatCredits ReadDatainfos(const std::string& path, UserPrompt& prompt);

// The save dialog's last values: the credits remembered in the settings file at path, or
// the dialog's defaults when there is none.
DatCredits LastOrDefaultCredits(const std::string& path, UserPrompt& prompt);

}  // namespace brannoc
