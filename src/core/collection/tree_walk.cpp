#include "core/collection/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "core/collection/tape_formats.h"
#include "core/database/file_listing.h"
#include "core/zx81/paths.h"

namespace brannoc {

namespace {

struct Entry {
  std::string name;
  bool folder = false;
};

// One folder being walked: its entries in order and how far the walk got.
struct Frame {
  OriginLink folder;
  std::vector<Entry> entries;
  std::size_t next = 0;
};

// Reads the folder open as fd (which this closes) into its listed entries, sorted.
bool ReadEntries(int fd, const ScanOptions& options, std::vector<Entry>& entries, std::string& error) {
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  const int dirFd = ::dirfd(handle);
  // readdir tells a failure only through errno, which the entries' own lookups also set.
  const auto next = [handle] {
    errno = 0;
    return ::readdir(handle);
  };
  while (const dirent* entry = next()) {
    const std::string_view name(entry->d_name);
    if (IsHiddenName(name)) continue;
    const bool wanted = MatchesPattern(name, options.patterns) ||
                        (options.lookInside && IsArchive(ContainerKindOf(name)));
    if (!wanted && !options.recursive) continue;
    const EntryKind kind = ListingEntryKind(dirFd, *entry);
    if (kind == EntryKind::File && wanted) entries.push_back({std::string(name), false});
    else if (kind == EntryKind::Folder && options.recursive) entries.push_back({std::string(name), true});
  }
  const int readError = errno;
  ::closedir(handle);
  if (readError != 0) {
    error = std::strerror(readError);
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  return true;
}

}  // namespace

bool ListScanFiles(const std::string& dir, const ScanOptions& options, ScanListing& listing, std::string& error) {
  // The chosen folder may itself be reached through a link; the folders under it never are.
  const int top = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (top < 0 || ::fstat(top, &st) != 0) {
    error = std::strerror(errno);
    if (top >= 0) ::close(top);
    return false;
  }
  // Bind mounts can show a folder inside itself: each folder is walked once.
  std::set<std::pair<dev_t, ino_t>> walked = {{st.st_dev, st.st_ino}};
  std::vector<Frame> stack(1);
  stack.back().folder = FolderOrigin(dir);
  if (!ReadEntries(top, options, stack.back().entries, error)) return false;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    Entry& entry = frame.entries[frame.next++];
    if (!entry.folder) {
      listing.files.push_back({frame.folder, std::move(entry.name)});
      continue;
    }
    std::string path = JoinPath(frame.folder->name, entry.name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      const std::string reason = std::strerror(errno);
      listing.warnings.push_back({RowOrigin(FolderOrigin(path)), reason});
      if (fd >= 0) ::close(fd);
      continue;
    }
    if (!walked.insert({st.st_dev, st.st_ino}).second) {
      ::close(fd);
      continue;
    }
    Frame sub;
    std::string readError;
    if (!ReadEntries(fd, options, sub.entries, readError)) {
      listing.warnings.push_back({RowOrigin(FolderOrigin(path)), readError});
      continue;
    }
    sub.folder = FolderOrigin(std::move(path));
    stack.push_back(std::move(sub));  // frame is not used after this
  }
  return true;
}

}  // namespace brannoc
