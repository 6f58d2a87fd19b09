// Scan throughput: the file pane's listing and the scan of a folder of 10,000 generated
// .P files, in files per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/database/directory_scan.h"
#include "core/database/file_listing.h"
#include "bench_images.h"

namespace {

constexpr int kFiles = 10000;

// A .P image: system variables, a BASIC program of a few lines with a SAVE line, a
// collapsed display and the end of the variables; sizes vary from about 0.3 to 16 KiB.
std::vector<std::uint8_t> MakeImage(std::mt19937& random, int index) {
  std::vector<std::uint8_t> image(116, 0x00);
  std::vector<std::uint8_t> save = {0xF8, 0x0B};
  for (const char c : std::to_string(index)) save.push_back(static_cast<std::uint8_t>(0x1C + (c - '0')));
  save.push_back(0x0B);
  AppendBasicLine(image, 10, save);
  const int lines = 1 + static_cast<int>(random() % 160);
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

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::mt19937 random(7);
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<std::uint8_t> image = MakeImage(random, i);
      std::ofstream out(path_ + "/GAME" + std::to_string(i) + ".P", std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      bytes_ += image.size();
    }
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::string path_;
  std::uint64_t bytes_ = 0;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

void ListAndScan(benchmark::State& state) {
  const Folder& folder = TheFolder();
  for (auto _ : state) {
    brannoc::WorkingDatabase db;
    const auto names = brannoc::ListFiles(folder.Path(), "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV");
    const auto warnings = brannoc::Scan_Rom_Path(db, folder.Path(), names, false);
    if (db.ItemCount() != kFiles || !warnings.empty()) state.SkipWithError("the scan missed files");
    benchmark::DoNotOptimize(db);
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.Bytes()));
}

void ListOnly(benchmark::State& state) {
  const Folder& folder = TheFolder();
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::ListFiles(folder.Path(), "*.*"));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(ListAndScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
