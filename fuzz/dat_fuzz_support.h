#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/user_prompt.h"

namespace brannoc::fuzzing {

// The input as a file without touching the disk: a memory file, named through /proc.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) {
    fd_ = ::memfd_create("brannoc-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Counts what it is told; a question or a confirmation is a fault here.
class CountingPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override { std::abort(); }
  void Tell(const std::string&, const std::string&, MessageIcon) override { ++told; }
  bool Confirm(const std::string&, const std::string&) override { std::abort(); }
  int told = 0;
};

}  // namespace brannoc::fuzzing
