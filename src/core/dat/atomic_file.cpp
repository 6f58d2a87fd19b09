#include "core/dat/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) {
  // Write through a symbolic link rather than replace the link itself.
  target_ = GetLongPath(path);
  if (target_.empty()) target_ = path;

  const auto slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);

  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  // A name of our own beside the target, so that the rename never crosses file systems.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath_ = JoinPath(dir, "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail(errno);
    tempPath_.clear();
    return;
  }
  if (replacing && ::fchmod(fd_, existing.st_mode & 07777) != 0) Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
}

void AtomicFileWriter::Fail(int error) {
  if (error_.empty()) error_ = SystemErrorText(error);
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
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
  // take the target's name.
  const auto step = [this](bool ok) {
    if (!ok) Fail(errno);
    return ok;
  };
  if (Flush() && step(::fsync(fd_) == 0)) {
    const int fd = fd_;
    fd_ = -1;
    committed_ = step(::close(fd) == 0) && step(::rename(tempPath_.c_str(), target_.c_str()) == 0);
  }
  if (!committed_) {
    Discard();
    return WriteResult::Failure(error_);
  }
  // The new name lasts only once the folder is on the disk too; the file itself already
  // is, so a failure here loses nothing that was there before.
  const auto slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
