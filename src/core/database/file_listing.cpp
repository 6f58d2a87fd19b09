#include "core/database/file_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/zx81/paths.h"

namespace brannoc {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool WildcardMatch(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") return true;
  // Iterative matcher with one backtrack point: linear in practice, no recursion.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // "*" first: a name may itself hold a "*", which must not be taken for a literal match.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++n;
      ++p;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view patterns) {
  while (true) {
    const auto semicolon = patterns.find(';');
    if (WildcardMatch(name, patterns.substr(0, semicolon))) return true;
    if (semicolon == std::string_view::npos) return false;
    patterns.remove_prefix(semicolon + 1);
  }
}

EntryKind ListingEntryKind(int dirFd, const ::dirent& entry) {
  struct stat st {};
  switch (entry.d_type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK:
      return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
    case DT_UNKNOWN:
      if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
      if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
      if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, entry.d_name, &st, 0) != 0) return EntryKind::Other;
      return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
    default: return EntryKind::Other;
  }
}

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(Lower(a[i]));
    const auto cb = static_cast<unsigned char>(Lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::vector<std::string> ListFiles(const std::string& dir, std::string_view patterns, std::string* error) {
  std::vector<std::string> names;
  struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) {
    if (error) *error = std::strerror(errno);
    return names;
  }
  const int dirFd = ::dirfd(handle.get());
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view name(entry->d_name);
    if (IsHiddenName(name) || !MatchesPattern(name, patterns)) continue;
    if (ListingEntryKind(dirFd, *entry) == EntryKind::File) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  if (error) error->clear();
  return names;
}

}  // namespace brannoc
