#include "core/audit/rebuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/audit/torrent_zip.h"
#include "core/collection/row_program.h"
#include "core/dat/atomic_file.h"
#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
#include "core/zx81/crc32.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

constexpr std::string_view kRefused = "/\\:*?\"<>|";
constexpr std::size_t kMaxNameBytes = 255;

// Whether the file at path holds exactly these bytes.
bool SameBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FileBytes file(path);
  if (!file.IsOpen() || file.Size() != bytes.size()) return false;
  std::size_t at = 0;
  for (std::string_view chunk = file.NextChunk(); !chunk.empty(); chunk = file.NextChunk()) {
    if (at + chunk.size() > bytes.size() || chunk != std::string_view(reinterpret_cast<const char*>(bytes.data()) + at,
                                                                      chunk.size())) {
      return false;
    }
    at += chunk.size();
  }
  return file.Error().empty() && at == bytes.size();
}

// Where a cut of text at byte at would leave no half character: at, or back to the start
// of the character it falls within.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Whether the zip at path holds exactly these members, as names, sizes and CRC-32s: a
// name read back as UTF-8 or as stored.
bool ZipHolds(const std::string& path, const std::vector<TorrentZipMember>& members) {
  std::vector<ZipContent> contents;
  std::string unreadable;
  if (!ListZipContents(path, contents, unreadable) || contents.size() != members.size()) return false;
  std::vector<bool> matched(members.size(), false);
  for (const ZipContent& content : contents) {
    bool found = false;
    for (std::size_t m = 0; m < members.size() && !found; ++m) {
      bool utf8 = false;
      found = !matched[m] && content.regular && content.size == members[m].bytes.size() &&
              (content.name == members[m].name || content.name == TorrentZipStoredName(members[m].name, utf8)) &&
              content.crc == BufferCrc32(members[m].bytes);
      if (found) matched[m] = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

std::string CatalogueFileName(std::string_view romName) {
  std::string name;
  while (!romName.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(romName, c);
    if (length == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
        (c < 0x80 && kRefused.find(static_cast<char>(c)) != std::string_view::npos)) {
      name += '_';
      romName.remove_prefix(length == 0 ? 1 : length);
    } else {
      name.append(romName.substr(0, length));
      romName.remove_prefix(length);
    }
  }
  const std::size_t last = name.find_last_not_of(" .");
  name.erase(last == std::string::npos ? 0 : last + 1);
  name.erase(0, name.find_first_not_of(' '));
  if (name.size() > kMaxNameBytes) {
    // The extension says what the file is: the stem gives way, never half a character.
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    name = name.substr(0, CharacterStart(name, kMaxNameBytes - extension.size())) + extension;
  }
  if (name.empty() || name == "." || name == "..") name = "unnamed";
  // A leading dot would hide the file, and could name one of the program's own temporary
  // files, which a later save into the folder clears away.
  if (name.front() == '.') name.front() = '_';
  return name;
}

bool RebuildUnderCatalogueNames(const AuditResult& audit, const std::string& dir,
                                const std::function<bool(const RebuildStep&)>& step, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    error = dir + ": " + made.message();
    return false;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t r = 0; r < audit.found.size(); ++r) {
    const std::optional<AuditedRow>& row = audit.found[r];
    if (!row || row->origin.Empty()) continue;
    RebuildStep told;
    told.source = row->origin.Path();
    told.place = row->origin.Place();
    told.target = JoinPath(dir, CatalogueFileName(audit.catalogue.roms[r].name));
    std::string readError;
    if (!ReadRowBytes(row->origin, bytes, readError)) {
      told.outcome = RebuildOutcome::Unread;
      told.error = readError;
      if (!step(told)) return true;
      continue;
    }
    struct stat st {};
    bool existed = ::lstat(told.target.c_str(), &st) == 0;
    if (!existed) {
      AtomicFileWriter writer(told.target);
      writer.Buffer().assign(bytes.begin(), bytes.end());
      const WriteResult written = writer.CommitNew(existed);
      if (!written.ok && !existed) {
        error = told.target + ": " + written.error;
        return false;
      }
    }
    if (existed) told.outcome = SameBytes(told.target, bytes) ? RebuildOutcome::Exists : RebuildOutcome::Conflict;
    if (!step(told)) return true;
  }
  return true;
}

std::string CatalogueZipName(std::string_view game) {
  constexpr std::string_view kZip = ".zip";
  std::string name = CatalogueFileName(game);
  if (name.size() > kMaxNameBytes - kZip.size()) {
    name.erase(CharacterStart(name, kMaxNameBytes - kZip.size()));
    const std::size_t last = name.find_last_not_of(" .");
    name.erase(last == std::string::npos ? 0 : last + 1);
    if (name.empty()) name = "unnamed";
  }
  return name.append(kZip);
}

std::string CatalogueMemberName(std::string_view romName) {
  std::string member;
  while (true) {
    const std::size_t slash = romName.find('/');
    const std::string_view part = romName.substr(0, slash);
    if (!part.empty() && part != ".") {
      if (!member.empty()) member += '/';
      member += CatalogueFileName(part);
    }
    if (slash == std::string_view::npos) break;
    romName.remove_prefix(slash + 1);
  }
  return member.empty() ? "unnamed" : member;
}

bool RebuildIntoZips(const AuditResult& audit, const std::string& dir,
                     const std::function<bool(const RebuildStep&)>& step, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    error = dir + ": " + made.message();
    return false;
  }
  // Per game in catalogue order, its ROMs found in a file; a game listed twice (by two
  // catalogue files of a folder) is one.
  std::vector<std::vector<std::size_t>> games;
  std::unordered_map<std::string_view, std::size_t> gameAt;
  for (std::size_t r = 0; r < audit.found.size(); ++r) {
    const std::optional<AuditedRow>& row = audit.found[r];
    if (!row || row->origin.Empty()) continue;
    const auto [at, added] = gameAt.try_emplace(audit.catalogue.roms[r].game, games.size());
    if (added) games.emplace_back();
    games[at->second].push_back(r);
  }

  for (const std::vector<std::size_t>& roms : games) {
    const std::string target = JoinPath(dir, CatalogueZipName(audit.catalogue.roms[roms.front()].game));
    std::vector<RebuildStep> steps;
    std::vector<TorrentZipMember> members;
    std::vector<std::size_t> stepOfMember;
    for (const std::size_t r : roms) {
      const AuditedRow& row = *audit.found[r];
      RebuildStep told;
      told.source = row.origin.Path();
      told.place = row.origin.Place();
      told.target = target;
      told.member = CatalogueMemberName(audit.catalogue.roms[r].name);
      const bool taken = std::any_of(members.begin(), members.end(),
                                     [&](const TorrentZipMember& member) { return member.name == told.member; });
      std::vector<std::uint8_t> bytes;
      if (taken) {
        told.outcome = RebuildOutcome::Conflict;
      } else if (!ReadRowBytes(row.origin, bytes, told.error)) {
        told.outcome = RebuildOutcome::Unread;
      } else {
        stepOfMember.push_back(steps.size());
        members.push_back({told.member, std::move(bytes)});
      }
      steps.push_back(std::move(told));
    }

    if (!members.empty()) {
      struct stat st {};
      bool existed = ::lstat(target.c_str(), &st) == 0;
      if (!existed) {
        AtomicFileWriter writer(target);
        std::string refused;
        if (!MakeTorrentZip(members, writer.Buffer(), refused)) {
          error = target + ": " + refused;
          return false;
        }
        const WriteResult written = writer.CommitNew(existed);
        if (!written.ok && !existed) {
          error = target + ": " + written.error;
          return false;
        }
      }
      if (existed) {
        const RebuildOutcome outcome = ZipHolds(target, members) ? RebuildOutcome::Exists : RebuildOutcome::Conflict;
        for (const std::size_t s : stepOfMember) steps[s].outcome = outcome;
      }
    }
    for (const RebuildStep& told : steps) {
      if (!step(told)) return true;
    }
  }
  return true;
}

}  // namespace brannoc
