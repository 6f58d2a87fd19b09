#include "core/dat/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "core/dat/file_bytes.h"
#include "core/zx81/paths.h"

namespace brannoc {
namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The longest file name any file system takes.
constexpr std::size_t kMaxNameLength = 255;

// The names of the temporary files that stand in a folder right now, for the signal
// handler: it may not allocate or lock, so each name waits in a fixed slot, and a slot
// counts only while its folder descriptor is set.
struct CleanupSlot {
  std::atomic<int> dirFd{-1};
  std::array<char, kMaxNameLength + 1> name{};
};

constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

std::array<CleanupSlot, 16> cleanupSlots;
std::mutex cleanupMutex;
std::array<bool, 16> slotTaken{};                           // guarded by cleanupMutex
int slotsTaken = 0;                                         // guarded by cleanupMutex
std::array<bool, kCleanupSignals.size()> handlerInstalled{};  // guarded by cleanupMutex

void RemoveTemporaryFilesThenDie(int signal) {
  for (CleanupSlot& slot : cleanupSlots) {
    const int dirFd = slot.dirFd.load();
    if (dirFd >= 0) ::unlinkat(dirFd, slot.name.data(), 0);
  }
  // The signal stays blocked until the handler returns; then its default action ends the
  // process as it would have without the handler.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
}

// Only signals that would end the process get the handler: one the program ignores or
// handles itself stays as it is.
void InstallHandlers() {
  for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = RemoveTemporaryFilesThenDie;
    sigemptyset(&ours.sa_mask);
    for (const int other : kCleanupSignals) sigaddset(&ours.sa_mask, other);
    handlerInstalled[i] = ::sigaction(kCleanupSignals[i], &ours, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
    if (!handlerInstalled[i]) continue;
    handlerInstalled[i] = false;
    struct sigaction current {};
    if (::sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != RemoveTemporaryFilesThenDie) continue;
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(kCleanupSignals[i], &defaultAction, nullptr);
  }
}

// Gives the slot that now names the file, or -1 when every slot is taken.
int RegisterForCleanup(int dirFd, const std::string& name) {
  if (name.size() > kMaxNameLength) return -1;
  const std::lock_guard lock(cleanupMutex);
  for (std::size_t i = 0; i < cleanupSlots.size(); ++i) {
    if (slotTaken[i]) continue;
    slotTaken[i] = true;
    std::memcpy(cleanupSlots[i].name.data(), name.c_str(), name.size() + 1);
    cleanupSlots[i].dirFd.store(dirFd);
    if (slotsTaken++ == 0) InstallHandlers();
    return static_cast<int>(i);
  }
  return -1;
}

void ReleaseCleanup(int& slot) {
  if (slot < 0) return;
  const std::lock_guard lock(cleanupMutex);
  const auto i = static_cast<std::size_t>(slot);
  cleanupSlots[i].dirFd.store(-1);
  slotTaken[i] = false;
  if (--slotsTaken == 0) RestoreHandlers();
  slot = -1;
}

// A hidden name beside the target that no other writer uses: the target's name, cut to
// leave room for the process and a counter, so that it fits whatever the target's name.
std::string TemporaryName(std::string_view targetName, int dirFd) {
  static std::atomic<unsigned> counter{0};
  const long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
  const std::size_t limit =
      nameMax > 0 ? std::min(static_cast<std::size_t>(nameMax), kMaxNameLength) : kMaxNameLength;
  const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  std::size_t keep = std::min(targetName.size(), limit - std::min(limit, suffix.size() + 1));
  // Never half a UTF-8 character.
  while (keep > 0 && keep < targetName.size() && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return "." + std::string(targetName.substr(0, keep)) + suffix;
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path, TemporaryFile kind) {
  // Write through a symbolic link rather than replace the link itself.
  std::string target = GetLongPath(path);
  if (target.empty()) target = path;
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  targetName_ = slash == std::string::npos ? target : target.substr(slash + 1);

  // Every later step names files relative to the folder, so no path grows too long.
  dirFd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    Fail(errno);
    return;
  }
  struct stat existing {};
  const bool replacing = ::fstatat(dirFd_, targetName_.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode);

  if (kind == TemporaryFile::UnnamedIfPossible) {
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Commit names the file through /proc; without it the file could never be named.
    if (fd_ >= 0 && ::access(ProcFdPath(fd_).c_str(), F_OK) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0 && !TakeName([this](const char* name) {
        fd_ = ::openat(dirFd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0;
      })) {
    return;
  }
  if (replacing && ::fchmod(fd_, existing.st_mode & 07777) != 0) Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
  if (dirFd_ >= 0) ::close(dirFd_);
}

bool AtomicFileWriter::TakeName(const std::function<bool(const char* name)>& create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName_ = TemporaryName(targetName_, dirFd_);
    // Known to the signal handler before it exists, so that no moment can leave it behind.
    cleanupSlot_ = RegisterForCleanup(dirFd_, tempName_);
    if (create(tempName_.c_str())) {
      named_ = true;
      return true;
    }
    const int error = errno;
    ReleaseCleanup(cleanupSlot_);
    if (error != EEXIST) {
      Fail(error);
      return false;
    }
  }
  Fail(EEXIST);
  return false;
}

void AtomicFileWriter::Fail(int error) {
  if (error_.empty()) error_ = SystemErrorText(error);
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (named_) ::unlinkat(dirFd_, tempName_.c_str(), 0);
  named_ = false;
  ReleaseCleanup(cleanupSlot_);
}

bool AtomicFileWriter::Flush() {
  if (Failed()) return false;
  if (!WriteAll(fd_, buffer_)) {
    Fail(errno);
    return false;
  }
  buffer_.clear();
  return true;
}

bool AtomicFileWriter::FlushIfFull() {
  if (Failed()) return false;
  return buffer_.size() < kFlushSize || Flush();
}

WriteResult AtomicFileWriter::Commit() {
  // Every step must succeed before the next: only a file that is whole on the disk may
  // take the target's name. An unnamed file gets a temporary name first, since a link
  // cannot replace an existing name.
  const auto step = [this](bool ok) {
    if (!ok) Fail(errno);
    return ok;
  };
  const auto link = [this](const char* name) {
    return ::linkat(AT_FDCWD, ProcFdPath(fd_).c_str(), dirFd_, name, AT_SYMLINK_FOLLOW) == 0;
  };
  if (Flush() && step(::fsync(fd_) == 0) && (named_ || TakeName(link))) {
    const int fd = fd_;
    fd_ = -1;
    committed_ = step(::close(fd) == 0) &&
                 step(::renameat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str()) == 0);
  }
  if (!committed_) {
    Discard();
    return WriteResult::Failure(error_);
  }
  named_ = false;
  ReleaseCleanup(cleanupSlot_);
  // The new name lasts only once the folder is on the disk too; the file itself already
  // is, so a failure here loses nothing that was there before.
  const int dirFd = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Buffer().append(bytes);
  return writer.Commit();
}

}  // namespace brannoc
