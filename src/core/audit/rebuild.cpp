#include "core/audit/rebuild.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/collection/row_program.h"
#include "core/dat/atomic_file.h"
#include "core/dat/cp1252.h"
#include "core/dat/file_bytes.h"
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
    std::size_t keep = kMaxNameBytes - extension.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep) + extension;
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

}  // namespace brannoc
