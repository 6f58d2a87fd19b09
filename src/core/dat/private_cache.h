#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brannoc {

// The files Brannoc keeps in the user's cache folder are read and replaced without a
// question, so they are used only where nobody else can have put something in their
// place: the folder that holds them (made, private to the user, when missing) must be a
// folder of the user's own that no one else may write, not a symbolic link, and the file,
// where there is one, a regular file of the user's with no other name (no symbolic link,
// no hard link, no FIFO or device). Gives false and why otherwise; nothing is then read
// or written.
bool TrustCacheFile(const std::string& path, std::string& why);

// A file of the program's in the user's cache folder: $XDG_CACHE_HOME/brannoc/NAME, or
// ~/.cache/brannoc/NAME (a relative XDG_CACHE_HOME is ignored); empty when neither folder
// is known.
std::string UserCacheFile(std::string_view name);

// A file of the program's in the user's state folder, for what should outlast a run but is
// no cache: $XDG_STATE_HOME/brannoc/NAME, or ~/.local/state/brannoc/NAME (a relative
// XDG_STATE_HOME is ignored); empty when neither folder is known. It is trusted and read
// as the cache files are.
std::string UserStateFile(std::string_view name);

enum class CacheFileRead { kMissing, kRead, kUnusable };

// The cache file whole, up to limit bytes, without following a link or waiting on a
// FIFO; its status when read.
CacheFileRead ReadCacheFile(const std::string& path, std::uint64_t limit, std::string& bytes, struct stat* status = nullptr);

// Holds the cache folder's lock while it lives, so that runs of the program that save
// into one cache at once do it one after another: each reads what the others wrote and
// merges it in before it replaces the file. Held() is false where the folder cannot be
// locked (the save then goes on without).
class CacheFolderLock {
 public:
  explicit CacheFolderLock(const std::string& cacheFile);
  ~CacheFolderLock();
  CacheFolderLock(const CacheFolderLock&) = delete;
  CacheFolderLock& operator=(const CacheFolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace brannoc
