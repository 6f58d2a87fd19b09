#include "core/program/retroarch_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/audit/audit.h"
#include "core/collection/container_programs.h"
#include "core/collection/row_program.h"
#include "core/collection/scan_file.h"
#include "core/collection/tape_sound_save.h"
#include "core/collection/tape_formats.h"
#include "core/dat/atomic_file.h"
#include "core/dat/cp1252.h"
#include "core/dat/save_database.h"
#include "core/database/file_listing.h"
#include "core/machine/program_run.h"
#include "core/machine/program_runner.h"
#include "core/program/web_catalogue.h"
#include "core/zx81/crc32.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

using Kind = OriginNode::Kind;

constexpr std::string_view kThumbnailScrubbed = "&*/:`\"<>?\\|";
// The names of files that hold one ZX81 program, which a run takes even when cut short.
constexpr std::string_view kProgramFilePatterns = "*.P;*.81";
// The longest name, in bytes, of a file written beside the playlist, before its extension.
constexpr std::size_t kMaxWrittenName = 100;
// The longest file name most file systems hold, in bytes.
constexpr std::size_t kMaxFileName = 255;

// Where RetroArch finds an entry's bytes.
enum class Place {
  kOwnPath,    // the file itself
  kZipMember,  // ARCHIVE.zip#MEMBER
  kWritten,    // a file written beside the playlist
};

struct Entry {
  RowOrigin origin;  // the program, or the tape, that the entry plays
  ContainerKind tapeKind = ContainerKind::None;  // None: a program
  const DatabaseItem* row = nullptr;             // its own row; a tape's may have none
  std::vector<std::pair<std::uint32_t, const DatabaseItem*>> programs;  // a tape's programs' rows, by number
  Place place = Place::kOwnPath;
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> bytes;  // what is written out
  DatabaseItem runRow;              // what runs for the thumbnails
  std::string dosName;
  std::string label;
  std::string path;
};

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, c);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// Valid UTF-8 (U+FFFD for each byte that is not), without control characters, blanks at
// either end trimmed: a text a menu shows on one line.
std::string CleanLabel(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, c);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) out += '_';
    else out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Absolute(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.string();
}

std::string CrcField(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X|crc", static_cast<unsigned>(crc));
  return text;
}

// A label as a file name that any file system holds: no character a file system refuses
// or RetroArch scrubs, no leading dot, at most kMaxWrittenName bytes (whole characters).
std::string SafeFileName(std::string_view label) {
  std::string name;
  for (const char c : label) {
    const auto u = static_cast<unsigned char>(c);
    name += u < 0x20 || kThumbnailScrubbed.find(c) != std::string_view::npos ? '_' : c;
  }
  if (name.size() > kMaxWrittenName) {
    std::size_t cut = kMaxWrittenName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (!name.empty() && name.front() == '.') name.front() = '_';
  return name.empty() ? std::string("program") : name;
}

// A folder the export writes into: made when missing; what stands there must be a folder
// (a link to one only where mayBeLink).
bool MakeFolder(const std::string& path, bool mayBeLink, std::string& error) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  const int made = errno;
  struct stat st {};
  const int got = mayBeLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (made == EEXIST && got == 0 && S_ISDIR(st.st_mode)) return true;
  error = path + ": " + (made == EEXIST ? std::string("not a folder") : std::strerror(made));
  return false;
}

enum class Written { kWritten, kRefused, kFailed };

// A file of the export's own folders: never through a link, never over a protected file,
// never under a name longer than file systems hold.
Written WriteOwnFile(const std::string& path, std::string_view bytes, std::string& message) {
  if (BaseName(path).size() > kMaxFileName) {
    message = path + ": a name longer than " + std::to_string(kMaxFileName) + " bytes: not written";
    return Written::kRefused;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      message = path + ": a symbolic link: it is not replaced";
      return Written::kRefused;
    }
    if (CheckSaveTarget(path) == SaveTarget::Protected) {
      message = path + ": " + kProtectedTargetText;
      return Written::kRefused;
    }
  }
  const WriteResult written = WriteFileAtomically(path, bytes);
  if (written.ok) return Written::kWritten;
  message = path + ": " + written.error;
  return Written::kFailed;
}

// The entries of the rows, in list order, before anything is read: a tape's rows (its own
// and its programs') make one, at the place of the first of them.
std::vector<Entry> GroupRows(const std::vector<DatabaseItem>& rows) {
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> tapes;
  const auto tapeEntry = [&](const RowOrigin& origin, ContainerKind kind) -> Entry& {
    const auto [at, added] = tapes.try_emplace(origin.Text(), entries.size());
    if (added) {
      entries.emplace_back();
      entries.back().origin = origin;
      entries.back().tapeKind = kind;
    }
    return entries[at->second];
  };
  for (const DatabaseItem& row : rows) {
    const OriginLink& link = row.origin.Link();
    if (!link) continue;
    if (link->kind == Kind::Program) {
      if (!link->parent) continue;
      const ContainerKind holder = ContainerKindOf(link->parent->name);
      if (IsTape(holder)) {
        tapeEntry(RowOrigin(link->parent), holder).programs.emplace_back(link->index, &row);
        continue;
      }
      if (holder != ContainerKind::Sound) continue;
    } else if (link->kind == Kind::File || link->kind == Kind::Member) {
      const ContainerKind kind = ContainerKindOf(link->name);
      if (IsTape(kind)) {
        tapeEntry(row.origin, kind).row = &row;
        continue;
      }
      // Archives and recordings: their members and programs are rows of their own.
      if (kind != ContainerKind::None) continue;
    } else {
      continue;
    }
    entries.emplace_back();
    entries.back().origin = row.origin;
    entries.back().row = &row;
  }
  for (Entry& entry : entries) std::sort(entry.programs.begin(), entry.programs.end());
  return entries;
}

// Where RetroArch can take an entry from, by its origin and its name's extension: its ZX81
// core takes programs as .p and tapes by their own extensions.
Place PlaceOf(const Entry& entry) {
  const std::vector<const OriginNode*> chain = entry.origin.Chain();
  const bool taken = entry.tapeKind != ContainerKind::None || EndsWithNoCase(chain.back()->name, ".p");
  if (!taken) return Place::kWritten;
  if (chain.size() == 2 && chain[1]->kind == Kind::File) return Place::kOwnPath;
  if (chain.size() == 3 && chain[1]->kind == Kind::File && chain[2]->kind == Kind::Member &&
      EndsWithNoCase(chain[1]->name, ".zip")) {
    return Place::kZipMember;
  }
  return Place::kWritten;
}

// The programs of the recording read last, so that its programs cost one decoding.
struct RecordingCache {
  std::string key;
  std::vector<DeckProgram> tape;
  std::string error;
};

bool ReadProgram(const Entry& entry, RecordingCache& recording, std::vector<std::uint8_t>& bytes, std::string& error) {
  const OriginLink& link = entry.origin.Link();
  if (link->kind != Kind::Program) return ReadRowProgram(entry.origin, bytes, error);
  const std::string key = RowOrigin(link->parent).Text();
  if (recording.key != key) {
    recording.key = key;
    std::size_t first = 0;
    recording.error.clear();
    ReadRowTape(entry.origin, recording.tape, first, recording.error);
  }
  if (!recording.error.empty()) {
    error = recording.error;
    return false;
  }
  if (link->index == 0 || link->index > recording.tape.size()) {
    error = "The recording no longer holds program " + std::to_string(link->index) + ".";
    return false;
  }
  bytes = recording.tape[link->index - 1].image;
  return true;
}

// Reads what an entry plays: false, with a warning where it cannot be read, when it is
// none (a file of another kind, a tape without a program).
bool ReadEntry(Entry& entry, RecordingCache& recording, std::vector<std::string>& warnings) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  const std::string where = entry.origin.Text();
  if (entry.tapeKind != ContainerKind::None) {
    if (!ReadRowBytes(entry.origin, bytes, error)) {
      warnings.push_back(where + ": " + error);
      return false;
    }
    TapeContents contents = ReadTape(entry.tapeKind, bytes);
    if (contents.programs.empty()) {
      warnings.push_back(where + ": the tape holds no ZX81 program");
      return false;
    }
    const std::string& first = contents.programs.front().name;
    entry.dosName = entry.row ? entry.row->fields[kDosName] : BaseName(entry.origin.Link()->name);
    // The tape plays from its first program on.
    entry.runRow.origin = ProgramOrigin(entry.origin, 1, first);
    entry.runRow.fields[kDosName] = InnerDosName(entry.dosName, first.empty() ? "1" : first, ".p");
  } else {
    entry.dosName = entry.row->fields[kDosName];
    if (!ReadProgram(entry, recording, bytes, error)) {
      // Only a program is missed: any other file a scan listed (a text, a large file) is none.
      if (entry.origin.Link()->kind == Kind::Program || MatchesPattern(entry.dosName, kProgramFilePatterns)) {
        warnings.push_back(where + ": " + error);
      }
      return false;
    }
    if (!NotLoadableReason(bytes).empty() && !MatchesPattern(entry.dosName, kProgramFilePatterns)) return false;
    entry.runRow = *entry.row;
  }
  entry.crc = Crc32Update(0, bytes.data(), bytes.size());
  entry.place = PlaceOf(entry);
  if (entry.place == Place::kOwnPath) {
    entry.path = Absolute(entry.origin.Path());
  } else if (entry.place == Place::kZipMember) {
    entry.path = Absolute(entry.origin.Path()) + "#" + entry.origin.Link()->name;
  }
  // JSON holds only UTF-8: a path that is none is given by a copy under a name that is.
  if (entry.place != Place::kWritten && !IsValidUtf8(entry.path)) entry.place = Place::kWritten;
  if (entry.place == Place::kWritten) entry.bytes = std::move(bytes);
  return true;
}

// The catalogue games of the rows the audit found, by their serial numbers.
std::unordered_map<std::uint64_t, const std::string*> FoundGames(const AuditResult* audit) {
  std::unordered_map<std::uint64_t, const std::string*> games;
  if (audit == nullptr || audit->cancelled) return games;
  for (std::size_t r = 0; r < audit->found.size() && r < audit->catalogue.roms.size(); ++r) {
    if (audit->found[r] && !audit->catalogue.roms[r].game.empty()) {
      games.try_emplace(audit->found[r]->serial, &audit->catalogue.roms[r].game);
    }
  }
  return games;
}

void GiveLabels(std::vector<Entry>& entries, const AuditResult* audit) {
  const auto games = FoundGames(audit);
  const auto gameOf = [&games](const DatabaseItem* row) -> const std::string* {
    if (row == nullptr) return nullptr;
    const auto found = games.find(row->serial);
    return found == games.end() ? nullptr : found->second;
  };
  for (Entry& entry : entries) {
    const DatabaseItem* row = entry.row != nullptr ? entry.row : entry.programs.front().second;
    const std::string* game = gameOf(entry.row);
    for (std::size_t p = 0; game == nullptr && p < entry.programs.size(); ++p) game = gameOf(entry.programs[p].second);
    std::string label = CleanLabel(game != nullptr ? *game : std::string_view(row->fields[kZxName]));
    if (label.empty()) label = CleanLabel(entry.dosName);
    entry.label = label.empty() ? std::string("Program") : label;
  }
  // Labels that come again (as RetroArch names their thumbnails, whatever the case) take
  // their DOS names; those that still do, a number.
  const auto key = [](const std::string& label) { return LowerAscii(RetroArchThumbnailName(label)); };
  std::unordered_map<std::string, int> counts;
  for (const Entry& entry : entries) ++counts[key(entry.label)];
  for (Entry& entry : entries) {
    const std::string dosName = CleanLabel(entry.dosName);
    if (counts[key(entry.label)] > 1 && !dosName.empty() && dosName != entry.label) {
      entry.label += " (" + dosName + ")";
    }
  }
  std::set<std::string> taken;
  for (Entry& entry : entries) {
    std::string label = entry.label;
    for (int n = 2; !taken.insert(key(label)).second; ++n) label = entry.label + " #" + std::to_string(n);
    entry.label = std::move(label);
  }
}

std::string PlaylistJson(const std::vector<Entry>& entries) {
  const std::string database = JsonString(std::string(kRetroArchSystem) + ".lpl");
  std::string json =
      "{\n"
      "  \"version\": \"1.5\",\n"
      "  \"default_core_path\": \"\",\n"
      "  \"default_core_name\": \"\",\n"
      "  \"label_display_mode\": 0,\n"
      "  \"right_thumbnail_mode\": 0,\n"
      "  \"left_thumbnail_mode\": 0,\n"
      "  \"sort_mode\": 0,\n"
      "  \"items\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    json += i == 0 ? "\n" : ",\n";
    json += "    {\n      \"path\": " + JsonString(entry.path) + ",\n      \"label\": " + JsonString(entry.label) +
            ",\n      \"core_path\": \"DETECT\",\n      \"core_name\": \"DETECT\",\n      \"crc32\": \"" +
            CrcField(entry.crc) + "\",\n      \"db_name\": " + database + "\n    }";
  }
  json += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

std::string_view BytesOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The entries' thumbnails from their runs, written as each run ends.
bool WriteThumbnails(const std::vector<Entry>& entries, const ProgramRunner& runner, const std::string& dir,
                     std::size_t entriesRead, const RetroArchProgress& progress, RetroArchExportResult& result) {
  const std::string system = dir + "/" + std::string(kRetroArchSystem);
  const std::string snaps = system + "/Named_Snaps";
  const std::string titles = system + "/Named_Titles";
  if (!MakeFolder(dir, true, result.error) || !MakeFolder(system, false, result.error) ||
      !MakeFolder(snaps, false, result.error) || !MakeFolder(titles, false, result.error)) {
    return false;
  }
  std::vector<DatabaseItem> runRows;
  runRows.reserve(entries.size());
  for (const Entry& entry : entries) runRows.push_back(entry.runRow);
  std::size_t done = 0;
  bool keepGoing = true;
  bool stopped = false;
  runner.RunRows(
      runRows,
      [&](std::size_t index, RowRun run) {
        ++done;
        // Runs that were under way when the export stopped end unwritten.
        if (!keepGoing) return;
        const Entry& entry = entries[index];
        if (!run.run) {
          result.warnings.push_back(entry.origin.Text() + ": no thumbnails: " + run.error);
        } else {
          const std::string name = RetroArchThumbnailName(entry.label);
          for (const auto& [folder, picture] :
               {std::pair{&snaps, &run.run->picture}, std::pair{&titles, &run.run->titlePicture}}) {
            std::string message;
            switch (WriteOwnFile(*folder + "/" + name, BytesOf(ScreenPng(*picture)), message)) {
              case Written::kWritten:
                ++result.thumbnailsWritten;
                break;
              case Written::kRefused:
                result.warnings.push_back(message);
                break;
              case Written::kFailed:
                if (result.error.empty()) result.error = message;
                keepGoing = false;
                break;
            }
          }
        }
        if (keepGoing && progress && !progress(entriesRead + done, entriesRead + entries.size())) {
          keepGoing = false;
          stopped = true;
        }
      },
      [&keepGoing] { return keepGoing; });
  if (stopped) result.error = "The export was stopped.";
  return result.error.empty();
}

// The entries that RetroArch cannot take where they are, written into the folder beside
// the playlist; an entry whose file is refused leaves the playlist.
bool WritePrograms(std::vector<Entry>& entries, const std::string& playlist, RetroArchExportResult& result) {
  const std::string folder = Absolute(PlaylistProgramsFolder(playlist));
  bool made = false;
  std::set<std::string> names;
  std::vector<char> refused(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (entry.place != Place::kWritten) continue;
    if (!made && !MakeFolder(folder, false, result.error)) return false;
    made = true;
    const std::string extension =
        entry.tapeKind == ContainerKind::None ? std::string(".p") : LowerAscii(std::filesystem::path(
                                                                        entry.origin.Link()->name).extension().string());
    const std::string stem = SafeFileName(entry.label);
    std::string name = stem + extension;
    for (int n = 2; !names.insert(LowerAscii(name)).second; ++n) name = stem + " (" + std::to_string(n) + ")" + extension;
    entry.path = folder + "/" + name;
    std::string message;
    switch (WriteOwnFile(entry.path, BytesOf(entry.bytes), message)) {
      case Written::kWritten:
        ++result.programsWritten;
        break;
      case Written::kRefused:
        result.warnings.push_back(message + " (left out of the playlist)");
        refused[i] = 1;
        break;
      case Written::kFailed:
        result.error = message;
        return false;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (refused[i] != 0) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  return true;
}

}  // namespace

std::string RetroArchThumbnailName(std::string_view label) {
  std::string name(label);
  for (char& c : name) {
    if (kThumbnailScrubbed.find(c) != std::string_view::npos) c = '_';
  }
  return name + ".png";
}

std::string PlaylistProgramsFolder(const std::string& playlist) {
  std::string base = playlist;
  if (EndsWithNoCase(base, ".lpl")) base.resize(base.size() - 4);
  return base + "-programs";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, c);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

RetroArchExportResult ExportRetroArch(const std::vector<DatabaseItem>& rows, const AuditResult* audit,
                                      const ProgramRunner* runner, const RetroArchTargets& targets,
                                      const RetroArchProgress& progress) {
  RetroArchExportResult result;
  if (!targets.playlist.empty() && CheckSaveTarget(targets.playlist) == SaveTarget::Protected) {
    result.error = targets.playlist + ": " + kProtectedTargetText;
    return result;
  }
  if (!targets.thumbnails.empty() && runner == nullptr) {
    result.error = "Thumbnails show the programs running: that needs a ZX81 ROM.";
    return result;
  }

  std::vector<Entry> entries = GroupRows(rows);
  const std::size_t candidates = entries.size();
  RecordingCache recording;
  std::vector<Entry> playable;
  for (std::size_t i = 0; i < candidates; ++i) {
    if (ReadEntry(entries[i], recording, result.warnings)) playable.push_back(std::move(entries[i]));
    if (progress && !progress(i + 1, candidates)) {
      result.error = "The export was stopped.";
      return result;
    }
  }
  entries = std::move(playable);
  GiveLabels(entries, audit);

  if (!targets.thumbnails.empty() && !WriteThumbnails(entries, *runner, targets.thumbnails, candidates, progress, result)) {
    return result;
  }
  if (!targets.playlist.empty()) {
    if (!WritePrograms(entries, targets.playlist, result)) return result;
    const WriteResult written = WriteFileAtomically(targets.playlist, PlaylistJson(entries));
    if (!written.ok) {
      result.error = targets.playlist + ": " + written.error;
      return result;
    }
  }
  result.entries = entries.size();
  result.ok = true;
  return result;
}

}  // namespace brannoc
