#pragma once

#include <string>
#include <string_view>

namespace brannoc {

// The outcome of writing a file: success, or the system's description of the failure.
struct WriteResult {
  bool ok = true;
  std::string error;

  static WriteResult Failure(std::string error) { return {false, std::move(error)}; }
};

// Writes a file so that a failure never leaves it half-written or emptied: the bytes go
// to a new hidden file in the target's folder, which is flushed to the disk and then
// renamed over the target. Until Commit succeeds the target stays as it was; a writer
// destroyed without a successful Commit removes its temporary file.
//
// A target that is a symbolic link is written through: the file it points to is
// replaced and the link stays. A replaced file keeps its permission bits; a new one gets
// those of the process's umask.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Bytes appended here are written out in large pieces by Flush and Commit.
  std::string& Buffer() { return buffer_; }
  // Writes the buffer out once it holds a large piece; false after any failure.
  bool FlushIfFull();
  // Writes out the buffer, flushes the file to the disk and renames it over the target.
  WriteResult Commit();

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  bool Flush();
  void Fail(int error);
  void Discard();

  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
  std::string buffer_;
  std::string error_;
};

// Writes bytes to path as AtomicFileWriter does.
WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace brannoc
