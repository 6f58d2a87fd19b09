#include "core/dat/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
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

// ---- Temporary names ---------------------------------------------------------------------

constexpr std::size_t kKeyDigits = 12;

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The start of a small file such as a machine id; empty when it cannot be read.
std::string ReadSmallFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::array<char, 256> bytes{};
  ssize_t n = 0;
  while ((n = ::read(fd, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return n > 0 ? std::string(bytes.data(), static_cast<std::size_t>(n)) : std::string();
}

// The key of this process, found once. Without the PID namespace a key would let processes
// in containers of one machine take each other's PIDs for their own.
const std::string& OurKey() {
  static const std::string key = [] {
    struct stat pidNamespace {};
    if (::stat("/proc/self/ns/pid", &pidNamespace) != 0) return std::string();
    // The boot id comes last: it changes with every start of the system.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id", "/proc/sys/kernel/random/boot_id"}) {
      std::string found = TemporaryNameKey(ReadSmallFile(path), pidNamespace.st_ino);
      if (!found.empty()) return found;
    }
    return std::string();
  }();
  return key;
}

// Takes a number in the form std::to_string writes (no sign, no leading zero) off the end
// of text; false when text does not end in one.
bool TakeNumberFromEnd(std::string_view& text, std::uint64_t& value) {
  std::size_t digits = 0;
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' && text[text.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits > 10) return false;
  const std::string_view number = text.substr(text.size() - digits);
  if (number.size() > 1 && number[0] == '0') return false;
  value = 0;
  for (const char c : number) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  text.remove_suffix(digits);
  return true;
}

bool TakeFromEnd(std::string_view& text, std::string_view end) {
  if (!text.ends_with(end)) return false;
  text.remove_suffix(end.size());
  return true;
}

// The process that made a temporary file of name with key, as TemporaryName writes it; 0
// for any other name.
pid_t OwnerOfTemporaryName(std::string_view name, std::string_view key) {
  std::uint64_t counter = 0;
  std::uint64_t pid = 0;
  if (!TakeFromEnd(name, ".tmp") || !TakeNumberFromEnd(name, counter) || counter > UINT_MAX ||
      !TakeFromEnd(name, "-") || !TakeNumberFromEnd(name, pid) || pid == 0 || pid > INT_MAX ||
      !TakeFromEnd(name, "-") || !TakeFromEnd(name, key) || !TakeFromEnd(name, ".")) {
    return 0;
  }
  // What is left is the dot that hides the file and the part of the target's name it kept.
  return name.starts_with('.') ? static_cast<pid_t>(pid) : 0;
}

// Removes from the folder the temporary files that processes of this machine and PID
// namespace left when they were killed outright, once those processes no longer run.
// Whatever fails here only leaves files where they are: it never fails a save.
void RemoveTemporaryFilesOfEndedProcesses(int dirFd) {
  const std::string& key = OurKey();
  if (key.empty() || dirFd < 0) return;
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const pid_t pid = OwnerOfTemporaryName(entry->d_name, key);
    if (pid == 0 || pid == self) continue;
    struct stat file {};
    if (::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) continue;
    // EPERM means that the process runs, as another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A hidden name beside the target that no other writer uses: the target's name, cut to
// leave room for the key, the process and a counter, so that it fits whatever the
// target's name.
std::string TemporaryName(std::string_view targetName, int dirFd) {
  static std::atomic<unsigned> counter{0};
  const long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
  const std::size_t limit =
      nameMax > 0 ? std::min(static_cast<std::size_t>(nameMax), kMaxNameLength) : kMaxNameLength;
  const std::string& key = OurKey();
  const std::string suffix = "." + (key.empty() ? std::string() : key + "-") + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + ".tmp";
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
    RemoveTemporaryFilesOfEndedProcesses(dirFd_);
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
  RemoveTemporaryFilesOfEndedProcesses(dirFd_);
  return {};
}

WriteResult AtomicFileWriter::CommitNew(bool& existed) {
  existed = false;
  const auto step = [this](bool ok) {
    if (!ok) Fail(errno);
    return ok;
  };
  // A link fails when its name is taken, and gives the whole file its name in one step.
  if (Flush() && step(::fsync(fd_) == 0)) {
    const bool linked = named_ ? ::linkat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str(), 0) == 0
                               : ::linkat(AT_FDCWD, ProcFdPath(fd_).c_str(), dirFd_, targetName_.c_str(),
                                          AT_SYMLINK_FOLLOW) == 0;
    existed = !linked && errno == EEXIST;
    committed_ = step(linked);
  }
  // The temporary name, if any, goes either way; the target keeps the new bytes.
  Discard();
  if (!committed_) return WriteResult::Failure(error_);
  const int dirFd = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

std::string TemporaryNameKey() { return OurKey(); }

std::string TemporaryNameKey(std::string_view machineId, std::uint64_t pidNamespace) {
  const std::string_view id = Trimmed(machineId);
  // systemd writes this word until the machine has its id.
  if (id.empty() || id == "uninitialized") return {};
  // FNV-1a, written out rather than taken from a library, so that the key never changes.
  std::uint64_t hash = 14695981039346656037u;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211u;
    }
  };
  mix(id);
  mix(std::string_view("\0", 1));
  mix(std::to_string(pidNamespace));
  // The high bits: the multiplications mix them best.
  std::array<char, kKeyDigits + 1> digits{};
  const auto high = static_cast<unsigned long long>(hash >> (64 - 4 * kKeyDigits));
  std::snprintf(digits.data(), digits.size(), "%012llx", high);
  return std::string(digits.data(), kKeyDigits);
}

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Buffer().append(bytes);
  return writer.Commit();
}

}  // namespace brannoc
