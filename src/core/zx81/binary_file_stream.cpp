#include "core/zx81/binary_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brannoc {

namespace {

FileError ErrnoError(int error, const std::string& path) {
  if (error == ENOENT || error == ENOTDIR) return FileError(kErrFileNotFound, "File not found: " + path);
  return FileError(error, std::string(std::strerror(error)) + ": " + path);
}

}  // namespace

cBinaryFileStream::~cBinaryFileStream() { Dispose(); }

void cBinaryFileStream::SetFile(const std::string& sFile) {
  Dispose();
  file_ = sFile;
  length_ = 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(sFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ErrnoError(errno, sFile);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw ErrnoError(error, sFile);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError(kErrFileNotFound, "File not found: " + sFile);
  }
  fd_ = fd;
  length_ = static_cast<std::int64_t>(st.st_size);
  delivered_ = 0;
}

std::int64_t cBinaryFileStream::Read(std::span<std::uint8_t> buffer, std::int64_t readSize) {
  if (delivered_ + readSize >= length_) {
    readSize = length_ - delivered_;
    if (readSize <= 0) {
      Dispose();
      delivered_ += readSize;
      return readSize;
    }
  }
  if (fd_ < 0 || readSize < 0 || static_cast<std::uint64_t>(readSize) > buffer.size()) return 0;
  std::size_t got = 0;
  const auto want = static_cast<std::size_t>(readSize);
  while (got < want) {
    const ssize_t n = ::read(fd_, buffer.data() + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ErrnoError(errno, file_);
    }
    if (n == 0) throw FileError(EIO, "File shrank while it was read: " + file_);
    got += static_cast<std::size_t>(n);
  }
  delivered_ += readSize;
  return readSize;
}

void cBinaryFileStream::Dispose() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    delivered_ = 0;
  }
}

}  // namespace brannoc
