#include "core/collection/file_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brannoc {

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

bool ReadSome(int fd, std::span<std::uint8_t> buffer, std::size_t& got, std::string& error) {
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error = "the file shrank while it was read";
      return false;
    }
    got = static_cast<std::size_t>(n);
    return true;
  }
}

bool ReadExactly(int fd, std::span<std::uint8_t> buffer, std::string& error) {
  for (std::size_t done = 0, got = 0; done < buffer.size(); done += got) {
    if (!ReadSome(fd, buffer.subspan(done), got, error)) return false;
  }
  return true;
}

}  // namespace brannoc
