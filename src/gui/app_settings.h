#pragma once

#include <QSettings>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "core/dat/dat_format.h"
#include "core/machine/program_run.h"
#include "core/machine/zx81_rom.h"
#include "core/user_prompt.h"

namespace brannoc::gui {

// The program's own settings, brannoc.ini in the user's configuration folder (apart from
// Datainfos.ini, whose form is fixed): the Tools menu's options, the credits of the last
// save and the folders the file dialogs used last.
QSettings UserSettings();

// Writes value under key and tells through prompt, as a settings file that cannot be
// written is told, when it cannot be kept.
void KeepSetting(const QString& key, const QVariant& value, UserPrompt& prompt);

// The whole credits of the last save, for the Logiqx export: Datainfos.ini holds only
// some of them (one line of the comment, no emulator version).
void RememberSavedCredits(const DatCredits& credits, UserPrompt& prompt);
std::optional<DatCredits> LastSavedCredits();

// The folder a file dialog of this kind used last, when it still exists; else fallback.
QString LastFolder(const QString& kind, const QString& fallback);
// Remembers the folder of path (a file's, or the folder itself when it is one).
void RememberFolder(const QString& kind, const QString& path);

// The kinds of file dialog whose folder is remembered, apart from the DAT dialogs (which
// open in the "datas" folder).
inline constexpr const char* kPictureFolder = "picture";
inline constexpr const char* kExportFolder = "export";
inline constexpr const char* kCatalogueFolder = "catalogue";
inline constexpr const char* kFixdatFolder = "fixdat";
inline constexpr const char* kRebuildFolder = "rebuild";
inline constexpr const char* kReportFolder = "auditReport";
inline constexpr const char* kCleanFolder = "clean";
inline constexpr const char* kTapeSoundFolder = "tapeSound";

// The user's pictures folder, or the home folder where there is none.
QString PicturesFolder();

// The run settings of the Tools menu. The ROM's path is kept as EncodeSettingPath writes it,
// under the key that the core's RememberedRomPath and brannoc-cli read.
inline constexpr const char* kRomKey = "machine/rom";
inline constexpr const char* kRunSecondsKey = "machine/runSeconds";
inline constexpr const char* kRunRamKey = "machine/ramKiB";
inline constexpr const char* kRomFolder = "rom";
inline constexpr int kMinRunSeconds = 1;
inline constexpr int kMaxRunSeconds = 3600;
inline constexpr std::array<int, 4> kRunRamSizes = {1, 2, 16, 32};

// Seconds from kMinRunSeconds to kMaxRunSeconds (digits only), else nothing.
std::optional<int> ParseRunSeconds(const std::string& text);

// The settings runs use: the remembered seconds and RAM; a value out of range (a settings
// file edited by hand) gives the default.
RunSettings UserRunSettings();
void KeepRunSeconds(int seconds, UserPrompt& prompt);
void KeepRunRam(int kib, UserPrompt& prompt);
// Remembers path as the user's ZX81 ROM.
void KeepRomPath(const std::string& path, UserPrompt& prompt);

// What a window needs to run programs: the settings, and the ROM (the remembered one, else
// one installed emulators keep; error says why there is none).
struct RunChoice {
  RunSettings settings;
  RomReading rom;
};
RunChoice UserRunChoice();

}  // namespace brannoc::gui
