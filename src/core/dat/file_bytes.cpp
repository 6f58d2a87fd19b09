#include "core/dat/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brannoc {

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r gives a pointer that may or may not be the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

namespace {

// What a path that is not a regular file leads to.
std::string NotAFileText(mode_t mode) {
  if (S_ISDIR(mode)) return SystemErrorText(EISDIR);
  if (S_ISFIFO(mode)) return "This is a named pipe (FIFO), not a file.";
  if (S_ISSOCK(mode)) return "This is a socket, not a file.";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "This is a device, not a file.";
  return "This is not a regular file.";
}

}  // namespace

FileBytes::FileBytes(const std::string& path, std::size_t chunkSize) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    const int error = errno;
    missing_ = error == ENOENT || error == ENOTDIR;
    // A socket cannot be opened at all; the system's "No such device or address" hides why.
    struct stat st {};
    error_ = error == ENXIO && ::stat(path.c_str(), &st) == 0 ? NotAFileText(st.st_mode) : SystemErrorText(error);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = SystemErrorText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error_ = NotAFileText(st.st_mode);
  }
  if (!error_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // A small file needs no large buffer; one byte more than its size sees its end at once.
  bufferSize_ = chunkSize == 0 ? 1 : chunkSize;
  if (st.st_size >= 0) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t enough = std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, 4096);
    if (enough < bufferSize_) bufferSize_ = static_cast<std::size_t>(enough);
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize_);
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view FileBytes::NextChunk() {
  if (fd_ < 0 || !error_.empty()) return {};
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), bufferSize_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = SystemErrorText(errno);
      return {};
    }
    chunkOffset_ = nextOffset_;
    nextOffset_ += static_cast<std::uint64_t>(n);
    return {buffer_.get(), static_cast<std::size_t>(n)};
  }
}

bool FileBytes::ReadAt(std::uint64_t offset, std::size_t length, std::string& out) {
  if (fd_ < 0) return false;
  const std::size_t start = out.size();
  std::size_t done = start;
  out.resize(start + length);
  while (length > 0) {
    const ssize_t n = ::pread(fd_, out.data() + done, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? SystemErrorText(errno) : "The file became shorter while it was read.";
      out.resize(start);
      return false;
    }
    done += static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace brannoc
