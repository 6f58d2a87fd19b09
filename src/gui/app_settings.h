#pragma once

#include <QSettings>
#include <QString>
#include <optional>
#include <string>

#include "core/dat/dat_format.h"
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
inline constexpr const char* kTapeSoundFolder = "tapeSound";

// The user's pictures folder, or the home folder where there is none.
QString PicturesFolder();

}  // namespace brannoc::gui
