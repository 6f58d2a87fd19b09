#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brannoc {

// An open file descriptor, closed when the object goes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Opens path for reading only; O_NONBLOCK, so that a FIFO put in place of a file never
// stalls the caller. Gives -1 (errno set) on failure.
int OpenForReading(const std::string& path);

// Reads at least one byte and at most buffer.size() from fd's current offset, giving how
// many in got; or says why not (the system's description, or that the file shrank: it
// ended before the length the caller took for it).
bool ReadSome(int fd, std::span<std::uint8_t> buffer, std::size_t& got, std::string& error);

// Reads exactly buffer.size() bytes from fd's current offset, or says why not (the
// system's description, or that the file shrank).
bool ReadExactly(int fd, std::span<std::uint8_t> buffer, std::string& error);

}  // namespace brannoc
