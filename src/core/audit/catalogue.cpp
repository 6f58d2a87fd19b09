#include "core/audit/catalogue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/dat/catalogue_import.h"
#include "core/dat/file_bytes.h"
#include "core/database/file_listing.h"
#include "core/visible_text.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> Crc(std::string_view text) {
  std::uint32_t value = 0;
  if (text.size() != 8) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char suffixChar, char c) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == suffixChar; });
}

// The catalogue files of a folder in the order they are read; false with error when the
// folder cannot be listed.
bool CatalogueFiles(const std::string& folder, std::vector<std::string>& files, std::string& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (IsHiddenName(name) || !(EndsWithNoCase(name, ".dat") || EndsWithNoCase(name, ".xml"))) continue;
    struct stat st {};
    const std::string path = JoinPath(folder, std::string(name));
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(name);
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    error = std::strerror(readError);
    return false;
  }
  std::sort(names.begin(), names.end(), NameLess);
  for (const std::string& name : names) files.push_back(JoinPath(folder, name));
  return true;
}

std::string LastStep(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

bool ReadCatalogue(const std::string& path, Catalogue& catalogue, UserPrompt& prompt) {
  Catalogue read;
  read.name = LastStep(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string error;
    if (!CatalogueFiles(path, read.files, error)) {
      prompt.Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + error, MessageIcon::Error);
      return false;
    }
  } else {
    read.files.push_back(path);
  }
  for (const std::string& file : read.files) {
    WorkingDatabase rows;
    if (ImportDataFile(file, rows, prompt).status != ImportStatus::Imported) return false;
    for (const DatabaseItem& row : rows.Items()) {
      CatalogueRom rom;
      rom.game = row.fields[kZxName];
      rom.description = row.fields[kComments];
      rom.name = row.fields[kDosName];
      rom.size = Decimal(row.fields[kLength]);
      rom.crc = Crc(row.fields[kCrc32Files]);
      if (row.digests) rom.digests = *row.digests;
      read.roms.push_back(std::move(rom));
    }
  }
  catalogue = std::move(read);
  return true;
}

}  // namespace brannoc
