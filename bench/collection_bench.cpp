// What the scan's options cost: 10,000 loose .P files scanned with "Include subfolders" and
// "Look inside tape files and archives" off and on (the same rows either way), a tree of
// 10,000 files in 100 folders, and a zip archive of 10,000 members; in files per second.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/collection/directory_scan.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 100;

// A .P image of a program that saves itself under its number, its lines of random
// printable codes, from about 0.2 to 12 KiB.
std::vector<std::uint8_t> Program(std::mt19937& random, int number) {
  std::vector<std::uint8_t> image(116, 0x00);
  std::vector<std::uint8_t> save = {0xF8, 0x0B};
  for (const char digit : std::to_string(number)) save.push_back(static_cast<std::uint8_t>(0x1C + (digit - '0')));
  save.push_back(0x0B);
  std::vector<std::vector<std::uint8_t>> statements = {save};
  for (std::uint32_t line = random() % 120; line > 0; --line) {
    std::vector<std::uint8_t> statement(2 + random() % 80, 0xF5);
    for (std::size_t i = 1; i < statement.size(); ++i) statement[i] = static_cast<std::uint8_t>(random() % 0x40);
    statements.push_back(std::move(statement));
  }
  int lineNumber = 0;
  for (const auto& statement : statements) {
    lineNumber += 10;
    const std::size_t rest = statement.size() + 1;
    for (const std::size_t b : {std::size_t(lineNumber >> 8), std::size_t(lineNumber & 0xFF), rest & 0xFF, rest >> 8}) {
      image.push_back(static_cast<std::uint8_t>(b));
    }
    image.insert(image.end(), statement.begin(), statement.end());
    image.push_back(0x76);
  }
  const std::size_t display = 0x4009 + image.size();
  image.insert(image.end(), 25, 0x76);
  image.push_back(0x80);
  const std::size_t eLine = 0x4009 + image.size();
  image[3] = static_cast<std::uint8_t>(display);
  image[4] = static_cast<std::uint8_t>(display >> 8);
  image[11] = static_cast<std::uint8_t>(eLine);
  image[12] = static_cast<std::uint8_t>(eLine >> 8);
  return image;
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The three collections, made once under the system's temporary folder.
class Collections {
 public:
  Collections() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-collection-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(Flat());
    std::filesystem::create_directories(Archive());
    std::mt19937 random(13);
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, (Archive() + "/GAMES.ZIP").c_str()) != ARCHIVE_OK) std::abort();
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<std::uint8_t> image = Program(random, i);
      const std::string name = "GAME" + std::to_string(i) + ".P";
      Write(Flat() + "/" + name, image);
      const std::string folder = Tree() + "/F" + std::to_string(i % kFolders);
      std::filesystem::create_directories(folder);
      Write(folder + "/" + name, image);
      archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, ("GAMES/" + name).c_str());
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(image.size()));
      archive_write_header(zip, entry);
      archive_write_data(zip, image.data(), image.size());
      archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
  }
  ~Collections() { std::filesystem::remove_all(root_); }

  std::string Flat() const { return root_ + "/flat"; }
  std::string Tree() const { return root_ + "/tree"; }
  std::string Archive() const { return root_ + "/archive"; }

 private:
  std::string root_;
};

const Collections& TheCollections() {
  static const Collections collections;
  return collections;
}

void Scan(benchmark::State& state, const std::string& dir, bool recursive, bool inside, int expectedRows) {
  brannoc::ScanOptions options;
  options.recursive = recursive;
  options.lookInside = inside;
  options.patterns = "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV";  // "All ZX81 files."
  for (auto _ : state) {
    brannoc::WorkingDatabase db;
    std::vector<brannoc::ScanWarning> warnings;
    std::string error;
    if (!brannoc::ScanFolder(db, dir, false, options, warnings, error) || !warnings.empty() ||
        db.ItemCount() != expectedRows) {
      state.SkipWithError("the scan did not give the expected rows");
    }
    benchmark::DoNotOptimize(db);
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}

void LooseFilesOptionsOff(benchmark::State& state) { Scan(state, TheCollections().Flat(), false, false, kFiles); }
void LooseFilesOptionsOn(benchmark::State& state) { Scan(state, TheCollections().Flat(), true, true, kFiles); }
void TreeOf100Folders(benchmark::State& state) { Scan(state, TheCollections().Tree(), true, false, kFiles); }
void ZipOf10000Members(benchmark::State& state) { Scan(state, TheCollections().Archive(), false, true, kFiles + 1); }

}  // namespace

BENCHMARK(LooseFilesOptionsOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LooseFilesOptionsOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TreeOf100Folders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZipOf10000Members)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
