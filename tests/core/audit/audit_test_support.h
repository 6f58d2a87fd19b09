#pragma once

// A small collection and a catalogue written around it, for the audit's tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/zx81/digests.h"
#include "core/zx81/reference_crc.h"

namespace brannoc::testing {

// One <rom> of a catalogue, with the digests to write (empty: left out).
struct RomLine {
  std::string game;
  std::string name;
  std::vector<std::uint8_t> bytes;  // size and CRC-32 come from these
  std::string md5 = "";
  std::string sha1 = "";
};

inline std::string Md5Of(std::span<const std::uint8_t> bytes) { return ComputeDigests(bytes).Md5Text(); }
inline std::string Sha1Of(std::span<const std::uint8_t> bytes) { return ComputeDigests(bytes).Sha1Text(); }

// A Logiqx datafile of foreign games, one game per run of ROMs with the same game name.
inline std::string LogiqxCatalogue(const std::vector<RomLine>& roms) {
  std::string xml = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Test</name></header>\n";
  std::string open;
  for (const RomLine& rom : roms) {
    if (rom.game != open) {
      if (!open.empty()) xml += "</game>\n";
      xml += "<game name=\"" + rom.game + "\"><description>" + rom.game + " (test)</description>\n";
      open = rom.game;
    }
    std::string crc = ReferenceCrcText(rom.bytes);
    for (char& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    xml += "<rom name=\"" + rom.name + "\" size=\"" + std::to_string(rom.bytes.size()) + "\" crc=\"" + crc + "\"";
    if (!rom.md5.empty()) xml += " md5=\"" + rom.md5 + "\"";
    if (!rom.sha1.empty()) xml += " sha1=\"" + rom.sha1 + "\"";
    xml += "/>\n";
  }
  if (!open.empty()) xml += "</game>\n";
  return xml + "</datafile>\n";
}

}  // namespace brannoc::testing
