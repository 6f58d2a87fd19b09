#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>

namespace brannoc {

// The title of the messages about a file that cannot be read or written.
inline constexpr const char* kFileErrorTitle = "File error:";

// The system's description of an errno value.
std::string SystemErrorText(int error);

// A file read front to back in chunks of fixed size, so that a reader holds no more of it
// than one chunk and what it keeps; bytes of an earlier chunk can be fetched again by
// their offset. Only regular files are read: a folder, a named pipe, a socket or a device
// is refused at once with a description of what it is, and opening never waits.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path, std::size_t chunkSize = std::size_t{1} << 20);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The system's description of the last failure; empty while all went well.
  const std::string& Error() const { return error_; }
  // Whether the file could not be opened because it (or a folder on its path) is not there.
  bool Missing() const { return missing_; }

  // The next chunk; empty at the end of the file and after a failure (then Error() is set).
  std::string_view NextChunk();
  // The file offset of the first byte of the chunk NextChunk gave last.
  std::uint64_t ChunkOffset() const { return chunkOffset_; }
  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }

  // Appends the bytes [offset, offset + length) of the file to out; false on a failure
  // or when the file is shorter now.
  bool ReadAt(std::uint64_t offset, std::size_t length, std::string& out);

 private:
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferSize_ = 0;
  std::uint64_t chunkOffset_ = 0;
  std::uint64_t nextOffset_ = 0;
  std::uint64_t size_ = 0;
  std::string error_;
  bool missing_ = false;
};

}  // namespace brannoc
