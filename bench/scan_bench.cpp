// Scan throughput: the file pane's listing and the scan of a folder of 10,000 generated
// .P files, in files per second; and the yardstick it is held to: a plain loop on one
// thread that lists the folder and opens, reads and closes each file.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/collection/directory_scan.h"
#include "core/database/file_listing.h"
#include "bench_images.h"

namespace {

constexpr int kFiles = 10000;

// A .P image: system variables, a BASIC program of a few lines with a SAVE line, a
// collapsed display and the end of the variables; sizes vary from about 0.2 to 32 KiB.
std::vector<std::uint8_t> MakeImage(std::mt19937& random, int index) {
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

// The scan as the file pane runs it, on the given number of threads (0: the scan's own
// choice).
void ScanTheFolder(const Folder& folder, unsigned threads, benchmark::State& state) {
  brannoc::WorkingDatabase db;
  const auto names = brannoc::ListFiles(folder.Path(), "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV");
  const brannoc::OriginLink origin = brannoc::FolderOrigin(folder.Path());
  std::vector<brannoc::ListedFile> files;
  files.reserve(names.size());
  for (const std::string& name : names) files.push_back({origin, name});
  brannoc::ScanOptions options;
  options.threads = threads;
  const auto warnings = brannoc::Scan_Rom_Path(db, files, false, options);
  if (db.ItemCount() != kFiles || !warnings.empty()) state.SkipWithError("the scan missed files");
  benchmark::DoNotOptimize(db);
}

// The yardstick: list the folder, then open, read to the end and close each file.
void ReadTheFolder(const Folder& folder, benchmark::State& state) {
  std::vector<std::string> paths;
  DIR* dir = ::opendir(folder.Path().c_str());
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') paths.push_back(folder.Path() + "/" + entry->d_name);
  }
  ::closedir(dir);
  static std::vector<char> buffer(std::size_t{64} * 1024);
  std::uint64_t bytes = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::uint64_t>(n);
    if (fd >= 0) ::close(fd);
  }
  if (bytes != folder.Bytes()) state.SkipWithError("the loop missed bytes");
}

void SetRates(benchmark::State& state, const Folder& folder) {
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.Bytes()));
}

void ListAndScan(benchmark::State& state) {
  const Folder& folder = TheFolder();
  for (auto _ : state) ScanTheFolder(folder, static_cast<unsigned>(state.range(0)), state);
  SetRates(state, folder);
}

void OpenReadClose(benchmark::State& state) {
  const Folder& folder = TheFolder();
  for (auto _ : state) ReadTheFolder(folder, state);
  SetRates(state, folder);
}

// The two side by side in each iteration, so that a busy machine slows both alike;
// "scan/read" is the scan's time over the loop's (at most 1 is the goal).
void ScanOverReading(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Folder& folder = TheFolder();
  Clock::duration reading{};
  Clock::duration scanning{};
  for (auto _ : state) {
    const auto start = Clock::now();
    ReadTheFolder(folder, state);
    const auto read = Clock::now();
    ScanTheFolder(folder, 0, state);
    reading += read - start;
    scanning += Clock::now() - read;
  }
  state.counters["scan/read"] = std::chrono::duration<double>(scanning) / std::chrono::duration<double>(reading);
  state.counters["read ms"] =
      std::chrono::duration<double, std::milli>(reading).count() / static_cast<double>(state.iterations());
  state.counters["scan ms"] =
      std::chrono::duration<double, std::milli>(scanning).count() / static_cast<double>(state.iterations());
}

void ListOnly(benchmark::State& state) {
  const Folder& folder = TheFolder();
  for (auto _ : state) benchmark::DoNotOptimize(brannoc::ListFiles(folder.Path(), "*.*"));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

// The scan on its own choice of threads (0), and on 1 to 8.
BENCHMARK(ListAndScan)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenReadClose)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanOverReading)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
