#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/user_prompt.h"
#include "core/zx81/file_digests.h"

namespace brannoc {

// The title of what reading a catalogue tells without failing.
inline constexpr const char* kCatalogueWarningTitle = "warning";

// One ROM of a published catalogue, as an audit compares it.
struct CatalogueRom {
  std::string game;         // the game it belongs to
  std::string description;  // the game's description
  std::string name;         // the ROM's file name
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> crc;
  FileDigests digests;  // what the catalogue gives of MD5 and SHA-1
};

// One catalogue file, or the catalogue files of a folder taken as one.
struct Catalogue {
  std::string name;                // the file's or the folder's name, for what is written from it
  std::vector<std::string> files;  // the files read, in the order read
  std::vector<CatalogueRom> roms;  // in catalogue order
};

// Reads the catalogue at path: a catalogue file of any format the import reads (known by
// its content), or a folder, whose catalogue files (regular files named *.dat or *.xml in
// any case, hidden ones left out; not its subfolders) are read one after another in
// ascending order of name and taken as one catalogue. Each entry the import would make a
// row of is a ROM: the game is the row's ZX81 name (the game's name in a foreign catalogue),
// the ROM's name its DOS name, its size the length, its CRC-32 the file CRC-32, its
// digests the row's. A file that cannot be read is told through prompt as the import tells
// it; then false, and nothing is kept.
// A ROM given again (the same game, name, size and CRC-32, and the same MD5 and SHA-1
// wherever both give one), as by a catalogue and its twin in another format, is kept once,
// with the digests either gives; each file that repeats ROMs is told under
// kCatalogueWarningTitle with how many.
bool ReadCatalogue(const std::string& path, Catalogue& catalogue, UserPrompt& prompt);

}  // namespace brannoc
