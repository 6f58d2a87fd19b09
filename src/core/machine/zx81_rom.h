#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// The ZX81 ROM editions a machine runs, by the CRC-32 of their 8192 bytes.
inline constexpr std::uint32_t kZX81RomCrcs[] = {0x4B1DD6EB, 0xFCBBD617, 0x522C37B8};

inline constexpr const char* kRomTitle = "ZX81 ROM";
// What each run feature says when there is no ROM: Brannoc ships none.
inline constexpr const char* kNoRomText =
    "Running a program needs a ZX81 ROM, and Brannoc has none of its own. Give the file of "
    "one you own: Tools > \"ZX81 ROM...\" in the window, --rom FILE for brannoc-cli (an 8 KiB "
    "ROM file, or a zip file holding one; known editions by CRC-32: 4B1DD6EB, FCBBD617, "
    "522C37B8).";

struct ZX81Rom {
  std::vector<std::uint8_t> bytes;  // 8192
  std::uint32_t crc = 0;
  std::string source;  // the file, and the member of a zip file after " > "
};

struct RomReading {
  std::optional<ZX81Rom> rom;
  std::string error;  // why there is none: what the file holds instead
};

// The bytes as a ZX81 ROM: accepted when they are one of the known editions; otherwise
// the error names what they are (their size, or their CRC-32).
RomReading CheckZX81Rom(std::span<const std::uint8_t> bytes, std::string source);

// A ZX81 ROM from a file: the file itself, or the first member of a zip file that is one
// (as emulators keep their ROMs). Only regular files are opened.
RomReading ReadZX81Rom(const std::string& path);

// Where installed emulators keep a ZX81 ROM, in the order they are tried, for a home
// folder (empty: none) and XDG_CONFIG_HOME (empty: home's .config).
std::vector<std::string> ZX81RomPlaces(const std::string& home, const std::string& configHome);

// The first known ROM at those places for this user; none when no place holds one.
std::optional<ZX81Rom> FindInstalledZX81Rom();

// The ROM the desktop program remembers (Tools > "ZX81 ROM..."): its path from the
// user's brannoc.ini, or empty.
std::string RememberedRomPath();
// The file the desktop program keeps its settings in: $XDG_CONFIG_HOME/brannoc/brannoc.ini
// or ~/.config/brannoc/brannoc.ini; empty when neither is known.
std::string UserSettingsPath();

// A path as brannoc.ini keeps it: every byte but letters, digits and "/._-~" as %XX, so
// that any file name survives the settings file's own quoting; and back.
std::string EncodeSettingPath(std::string_view path);
std::string DecodeSettingPath(std::string_view text);

// The ROM a run uses: the file given (refused when it is no ZX81 ROM), else the
// remembered one, else one found where emulators keep theirs. error says why there is
// none (kNoRomText when nothing was given or found).
RomReading ChooseZX81Rom(const std::string& given);

}  // namespace brannoc
