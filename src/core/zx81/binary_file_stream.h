#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace brannoc {

// A file that cannot be found, opened or read. number is 53 for "file not found" (the
// classic error number callers test for), else the errno of the failing call.
class FileError : public std::runtime_error {
 public:
  FileError(int number, const std::string& message) : std::runtime_error(message), number_(number) {}
  int Number() const { return number_; }

 private:
  int number_;
};

inline constexpr int kErrFileNotFound = 53;

// Delivers a file in pieces of a chosen size.
class cBinaryFileStream {
 public:
  cBinaryFileStream() = default;
  ~cBinaryFileStream();
  cBinaryFileStream(const cBinaryFileStream&) = delete;
  cBinaryFileStream& operator=(const cBinaryFileStream&) = delete;

  // Closes any open file, then opens sFile for reading. Throws FileError(53) when no
  // such file exists, FileError(errno) when it cannot be opened.
  void SetFile(const std::string& sFile);
  const std::string& File() const { return file_; }

  // The length taken when the file was opened. 64-bit: files over 2 GiB keep their
  // exact length.
  std::int64_t Length() const { return length_; }

  // Delivers the next piece into the start of buffer and gives its size: readSize bytes
  // while more than that remain, else what remains; 0 (closing the file) at the end.
  // buffer must hold at least readSize bytes. Throws FileError on a read failure.
  std::int64_t Read(std::span<std::uint8_t> buffer, std::int64_t readSize);

  void Dispose();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::string file_;
  int fd_ = -1;
  std::int64_t length_ = 0;
  std::int64_t delivered_ = 0;
};

}  // namespace brannoc
