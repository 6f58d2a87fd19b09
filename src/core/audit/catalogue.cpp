#include "core/audit/catalogue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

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

// Passes questions on, and keeps what it is told: what an import tells of a catalogue is
// told again as the audit sees it.
class KeptTells : public UserPrompt {
 public:
  explicit KeptTells(UserPrompt& user) : user_(user) {}
  std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) override {
    return user_.Ask(prompt, title, defaultAnswer);
  }
  bool Confirm(const std::string& title, const std::string& text) override { return user_.Confirm(title, text); }
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override {
    told.push_back({title, text, icon});
  }

  struct Told {
    std::string title;
    std::string text;
    MessageIcon icon;
  };
  std::vector<Told> told;

 private:
  UserPrompt& user_;
};

// An import's failure as the audit tells it: the audit keeps none of the rows an import
// would have kept, so that line goes; and the file is named where the text does not.
std::string AuditFailureText(const std::string& file, std::string text) {
  for (const std::string_view kept : {std::string_view("\r\nThe row read before it was kept."),
                                      std::string_view(" rows read before it were kept.")}) {
    const std::size_t at = text.find(kept);
    if (at == std::string::npos) continue;
    const std::size_t start = kept.front() == '\r' ? at : text.rfind("\r\nThe ", at);
    if (start != std::string::npos) text.erase(start, at + kept.size() - start);
  }
  if (text.find(VisibleText(file)) == std::string::npos) text = VisibleText(file) + "\r\n" + text;
  return text;
}

// Whether two catalogue entries give one ROM: digests are compared only where both give them.
bool SameRom(const CatalogueRom& a, const CatalogueRom& b) {
  return a.game == b.game && a.name == b.name && a.size == b.size && a.crc == b.crc &&
         (!a.digests.hasMd5 || !b.digests.hasMd5 || a.digests.md5 == b.digests.md5) &&
         (!a.digests.hasSha1 || !b.digests.hasSha1 || a.digests.sha1 == b.digests.sha1);
}

std::string RomCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " ROM" : " ROMs"); }

// The ROMs of a catalogue as its files give them, each ROM once.
class RomsOnce {
 public:
  explicit RomsOnce(std::vector<CatalogueRom>& roms) : roms_(roms) {}

  // Adds the ROM of the file numbered file, unless an earlier entry gave it already; gives
  // the number of the file that did, or none.
  std::optional<std::size_t> Add(CatalogueRom rom, std::size_t file) {
    std::vector<std::size_t>& same = byName_[{rom.game, rom.name}];
    for (const std::size_t index : same) {
      CatalogueRom& kept = roms_[index];
      if (!SameRom(kept, rom)) continue;
      if (!kept.digests.hasMd5 && rom.digests.hasMd5) {
        kept.digests.md5 = rom.digests.md5;
        kept.digests.hasMd5 = true;
      }
      if (!kept.digests.hasSha1 && rom.digests.hasSha1) {
        kept.digests.sha1 = rom.digests.sha1;
        kept.digests.hasSha1 = true;
      }
      return fileOf_[index];
    }
    same.push_back(roms_.size());
    fileOf_.push_back(file);
    roms_.push_back(std::move(rom));
    return std::nullopt;
  }

 private:
  std::vector<CatalogueRom>& roms_;
  std::vector<std::size_t> fileOf_;  // per ROM kept, the file that gave it
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> byName_;
};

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
  const bool folder = read.files.size() != 1 || read.files.front() != path;
  std::vector<std::string> taken;
  RomsOnce roms(read.roms);
  for (const std::string& file : read.files) {
    WorkingDatabase rows;
    KeptTells kept(prompt);
    const bool imported = ImportDataFile(file, rows, kept).status == ImportStatus::Imported;
    for (const KeptTells::Told& told : kept.told) {
      if (imported) {
        prompt.Tell(told.title, told.text, told.icon);
      } else if (folder) {
        // One bad file of a folder costs the audit only its ROMs.
        prompt.Tell(told.title, AuditFailureText(file, told.text) + "\r\nThe audit goes on without this file.",
                    MessageIcon::Error);
      } else {
        prompt.Tell(told.title, AuditFailureText(file, told.text), told.icon);
      }
    }
    if (!imported) {
      if (!folder) return false;
      continue;
    }
    taken.push_back(file);
    std::size_t byEarlierFile = 0;
    std::size_t withinFile = 0;
    for (const DatabaseItem& row : rows.Items()) {
      CatalogueRom rom;
      rom.game = row.fields[kZxName];
      rom.description = row.fields[kComments];
      rom.name = row.fields[kDosName];
      rom.size = Decimal(row.fields[kLength]);
      rom.crc = Crc(row.fields[kCrc32Files]);
      if (row.digests) rom.digests = *row.digests;
      if (const std::optional<std::size_t> givenBy = roms.Add(std::move(rom), taken.size() - 1)) {
        ++(*givenBy == taken.size() - 1 ? withinFile : byEarlierFile);
      }
    }
    if (byEarlierFile + withinFile > 0) {
      std::string text = VisibleText(LastStep(file)) + ": ";
      if (byEarlierFile > 0) text += RomCount(byEarlierFile) + " given again by an earlier catalogue file";
      if (byEarlierFile > 0 && withinFile > 0) text += " and " + std::to_string(withinFile) + " within the file";
      if (byEarlierFile == 0) text += RomCount(withinFile) + " given again within the file";
      prompt.Tell(kCatalogueWarningTitle, text + ": counted once", MessageIcon::Information);
    }
  }
  if (folder && taken.empty() && !read.files.empty()) {
    prompt.Tell(kFileErrorTitle, VisibleText(path) + "\r\nNo catalogue file of the folder could be read.",
                MessageIcon::Error);
    return false;
  }
  read.files = std::move(taken);
  catalogue = std::move(read);
  return true;
}

}  // namespace brannoc
