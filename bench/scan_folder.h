#pragma once

// A folder of generated .P files for the scan benchmarks, made under the system's
// temporary folder (or under a folder given) and removed with everything in it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_images.h"

namespace brannoc::bench {

// A .P image: system variables, a BASIC program of a few lines with a SAVE line, a
// collapsed display and the end of the variables; sizes vary from about 0.2 to 32 KiB.
inline std::vector<std::uint8_t> MakeScanImage(std::mt19937& random, int index) {
  std::vector<std::uint8_t> image(116, 0x00);
  std::vector<std::uint8_t> save = {0xF8, 0x0B};
  for (const char c : std::to_string(index)) save.push_back(static_cast<std::uint8_t>(0x1C + (c - '0')));
  save.push_back(0x0B);
  AppendBasicLine(image, 10, save);
  const int lines = 1 + static_cast<int>(random() % 340);
  for (int line = 0; line < lines; ++line) {
    std::vector<std::uint8_t> statement(1 + random() % 90);
    for (auto& b : statement) b = static_cast<std::uint8_t>(random() % 0x40);
    statement[0] = 0xF5;  // PRINT
    AppendBasicLine(image, 20 + 10 * line, statement);
  }
  const std::size_t display = image.size();
  image.insert(image.end(), 25, 0x76);
  image.push_back(0x80);
  image[3] = static_cast<std::uint8_t>((0x4009 + display) & 0xFF);
  image[4] = static_cast<std::uint8_t>((0x4009 + display) >> 8);
  return image;
}

class ScanFolder {
 public:
  // files .P files named GAME<n>.P, the same for the same count wherever they are made.
  explicit ScanFolder(int files, std::filesystem::path under = std::filesystem::temp_directory_path())
      : files_(files) {
    std::string pattern = (under / "brannoc-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::mt19937 random(7);
    for (int i = 0; i < files; ++i) {
      const std::vector<std::uint8_t> image = MakeScanImage(random, i);
      std::ofstream out(path_ + "/GAME" + std::to_string(i) + ".P", std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      bytes_ += image.size();
    }
  }
  ~ScanFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScanFolder(const ScanFolder&) = delete;
  ScanFolder& operator=(const ScanFolder&) = delete;

  const std::string& Path() const { return path_; }
  int Files() const { return files_; }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  int files_;
  std::string path_;
  std::uint64_t bytes_ = 0;
};

}  // namespace brannoc::bench
