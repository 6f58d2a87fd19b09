#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc::testing {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, std::string_view text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Bytes 0, 1, 2, ... wrapping at 256: a content with a known CRC-32 for any length.
inline std::vector<std::uint8_t> CountingBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Puts at path a regular file that exists, has a length, and cannot be opened for
// reading. Without privileges a file without permissions does; the superuser reads
// those anyway, so it gets a link to a kernel attribute that can only be written.
// Gives false when neither can be made here.
inline bool MakeUnreadableFile(const std::string& path) {
  if (::geteuid() != 0) {
    WriteFile(path, std::string_view("secret"));
    return ::chmod(path.c_str(), 0) == 0;
  }
  for (const char* target : {"/sys/bus/pci/rescan", "/sys/bus/pci/drivers_probe", "/sys/kernel/mm/ksm/run"}) {
    struct stat st {};
    if (::stat(target, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0444) != 0) continue;
    if (::symlink(target, path.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace brannoc::testing
