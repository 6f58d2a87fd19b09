#include "core/dat/private_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brannoc {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// NAME in the program's folder below the XDG variable's folder, or below the folder in the
// home folder that the XDG Base Directory rules give in its place.
std::string UserFile(const char* variable, std::string_view inHome, std::string_view name) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/brannoc/" + std::string(name);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + std::string(inHome) + "/brannoc/" + std::string(name);
  return {};
}

}  // namespace

bool TrustCacheFile(const std::string& path, std::string& why) {
  const std::string folder = FolderOf(path);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      why = folder + ": " + std::strerror(errno);
      return false;
    }
    // The folders above it that are missing are made too, private like it.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
      if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      why = folder + ": " + std::strerror(errno);
      return false;
    }
    if (::lstat(folder.c_str(), &st) != 0) {
      why = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  if (S_ISLNK(st.st_mode)) {
    why = folder + ": a symbolic link, not a folder of the user's own";
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = folder + ": not a folder of the user's own that only they may write";
    return false;
  }
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    why = path + ": a symbolic link";
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    why = path + ": not a regular file of the user's own with one name";
    return false;
  }
  return true;
}

std::string UserCacheFile(std::string_view name) { return UserFile("XDG_CACHE_HOME", "/.cache", name); }

std::string UserStateFile(std::string_view name) { return UserFile("XDG_STATE_HOME", "/.local/state", name); }

CacheFileRead ReadCacheFile(const std::string& path, std::uint64_t limit, std::string& bytes, struct stat* status) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? CacheFileRead::kMissing : CacheFileRead::kUnusable;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      ok = got > 0;
      if (ok) done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  if (!ok) return CacheFileRead::kUnusable;
  if (status != nullptr) *status = st;
  return CacheFileRead::kRead;
}

CacheFolderLock::CacheFolderLock(const std::string& cacheFile) {
  fd_ = ::open(FolderOf(cacheFile).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

CacheFolderLock::~CacheFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace brannoc
