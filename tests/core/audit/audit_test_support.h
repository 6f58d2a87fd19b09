#pragma once

// A small collection and a catalogue written around it, for the audit's tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/audit/audit.h"
#include "core/collection/container_builders.h"
#include "core/collection/directory_scan.h"
#include "core/user_prompt.h"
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

// The audit of the folder collection, scanned inside its containers too, against the
// catalogue file at cataloguePath; false with what went wrong when either cannot be read.
inline bool AuditFolder(const std::string& collection, const std::string& cataloguePath, AuditResult& audit,
                        std::string& error) {
  class Quiet : public UserPrompt {
   public:
    std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { return {}; }
    void Tell(const std::string& title, const std::string& text, MessageIcon) override { told += title + ": " + text; }
    bool Confirm(const std::string&, const std::string&) override { return false; }
    std::string told;
  };
  WorkingDatabase db;
  ScanOptions options;
  options.lookInside = true;
  std::vector<ScanWarning> warnings;
  if (!ScanFolder(db, collection, true, options, warnings, error)) return false;
  Catalogue catalogue;
  Quiet prompt;
  if (!ReadCatalogue(cataloguePath, catalogue, prompt)) {
    error = prompt.told;
    return false;
  }
  audit = RunAudit(db, std::move(catalogue));
  return true;
}

}  // namespace brannoc::testing
