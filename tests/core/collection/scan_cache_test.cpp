// The scan cache: an unchanged file is not read again, a changed one always is, and a cache
// file that is not whole and ours is never trusted.
#include "core/collection/scan_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/container_limits.h"
#include "core/collection/directory_scan.h"
#include "core/database/open_counter.h"
#include "core/tape_audio/tape_signal.h"
#include "core/tape_audio/tape_sound_synth.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
using Bytes = std::vector<std::uint8_t>;
using Opens = std::map<std::string, int>;

constexpr std::int64_t kDayNs = std::int64_t{86400} * 1000 * 1000 * 1000;

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// Loose programs (one in a subfolder), a tape, archives held in memory and read from the
// file, a file streamed for its size, and a container that gives a warning.
struct Tree {
  TempDir dir;
  std::vector<std::string> names = {"a.p", "b.p", "Demo.t81", "Small.zip", "Big.zip", "Large.bin", "Bad.zip", "sub/c.p"};

  Tree() {
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "a.p", ProgramImage("A"));
    WriteFile(dir / "b.p", ProgramImage("B"));
    WriteFile(dir / "sub/c.p", ProgramImage("C"));
    WriteFile(dir / "Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}, {"REVENGE", ProgramImage("REVENGE", 30)}}));
    WriteFile(dir / "Small.zip", ZipFile({{"Frog.p", ProgramImage("FROG")}, {"notes.txt", Bytes{'h', 'i'}}}));
    std::vector<ZipMember> members = {{"Two.p81", P81File({{"TOAD", ProgramImage("TOAD")}})}};
    for (int i = 0; i < 5; ++i) members.push_back({"n" + std::to_string(i) + ".p", Noise(20000, 7U + static_cast<std::uint32_t>(i))});
    WriteFile(dir / "Big.zip", ZipFile(members));
    WriteFile(dir / "Large.bin", Noise(kMaxZX81ImageLength + 5000, 3));
    WriteFile(dir / "Bad.zip", std::string_view("not an archive"));
  }
};

ScanOptions Options(bool inside, bool hashes, std::shared_ptr<ScanCache> cache = nullptr, std::string patterns = "*.*") {
  ScanOptions options;
  options.recursive = true;
  options.lookInside = inside;
  options.hashes = hashes;
  options.patterns = std::move(patterns);
  options.cache = std::move(cache);
  return options;
}

struct Result {
  WorkingDatabase db;
  std::vector<std::string> warnings;
};

Result ScanTree(const std::string& dir, const ScanOptions& options) {
  Result result;
  std::vector<ScanWarning> warnings;
  std::string error;
  EXPECT_TRUE(ScanFolder(result.db, dir, false, options, warnings, error)) << error;
  for (const ScanWarning& warning : warnings) result.warnings.push_back(warning.Where() + ": " + warning.message);
  return result;
}

// Every row whole: fields, origin and digests, and the warnings, as a scan without a cache.
void ExpectSame(const Result& got, const Result& expected, const std::string& label) {
  ASSERT_EQ(got.db.ItemCount(), expected.db.ItemCount()) << label;
  for (int position = 1; position <= expected.db.ItemCount(); ++position) {
    EXPECT_EQ(got.db.Item(position), expected.db.Item(position)) << label << ": " << expected.db.GetField(position, kDosName);
  }
  EXPECT_EQ(got.warnings, expected.warnings) << label;
}

// The same, with one more warning at the end: the cache's, that it is not used.
void ExpectSameButToldOfTheCache(Result got, const Result& expected, const std::string& label) {
  ASSERT_FALSE(got.warnings.empty()) << label;
  EXPECT_NE(got.warnings.back().find(": the scan cache is not used: "), std::string::npos) << label;
  got.warnings.pop_back();
  ExpectSame(got, expected, label);
}

struct CacheFile {
  TempDir dir;
  std::string Path() const { return dir / "brannoc/scan-cache"; }
  // A cache on this file that remembers files however newly changed, on the clock given.
  std::shared_ptr<ScanCache> Open(std::function<std::int64_t()> now = {}, ScanCacheLimits limits = {}) const {
    limits.settleNs = 0;
    limits.now = std::move(now);
    return std::make_shared<ScanCache>(Path(), std::move(limits));
  }
};

Opens OpensOfScan(const Tree& tree, const ScanOptions& options, Result* result = nullptr) {
  return OpensDuring(tree.dir.Path(), tree.names, [&] {
    Result scanned = ScanTree(tree.dir.Path(), options);
    if (result) *result = std::move(scanned);
  });
}

Opens EachOnce(const std::vector<std::string>& names) {
  Opens opens;
  for (const std::string& name : names) opens[name] = 1;
  return opens;
}

// The file systems' clocks move in ticks of a few milliseconds: a change right after a
// read could keep the times the cache saw. The settling time keeps such files out of the
// cache; these tests, which remember files at once, wait past a tick instead.
void PastTheClocksTick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

std::int64_t NowNs() {
  return static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The cache file as it stands: a save replaces it by another file.
std::pair<ino_t, std::int64_t> Written(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST(ScanCache, UnchangedTreeIsNotReadAgain) {
  const Tree tree;
  const CacheFile cacheFile;
  const std::int64_t now = NowNs();
  const auto clock = [now] { return now; };  // one day for both runs
  for (const bool hashes : {false, true}) {
    std::filesystem::remove_all(cacheFile.dir / "brannoc");
    const Result plain = ScanTree(tree.dir.Path(), Options(true, hashes));
    const auto first = cacheFile.Open(clock);
    Result firstScan;
    EXPECT_EQ(OpensOfScan(tree, Options(true, hashes, first), &firstScan), EachOnce(tree.names));
    ExpectSame(firstScan, plain, "first scan");
    EXPECT_EQ(first->GetCounts().remembered, tree.names.size());
    ASSERT_TRUE(std::filesystem::is_regular_file(cacheFile.Path()));
    const auto written = Written(cacheFile.Path());

    // Another run: the table comes from the file, which it leaves as it was.
    const auto again = cacheFile.Open(clock);
    Result rescan;
    EXPECT_EQ(OpensOfScan(tree, Options(true, hashes, again), &rescan), Opens{}) << "hashes " << hashes;
    ExpectSame(rescan, plain, "re-scan");
    EXPECT_EQ(again->GetCounts().found, tree.names.size());
    EXPECT_EQ(again->GetCounts().ignoredFiles, 0U);
    EXPECT_EQ(Written(cacheFile.Path()), written) << "nothing changed, nothing written";
  }
}

// A recording's programs keep their place in it (their start time) and its warnings their
// times through the cache, loose and inside an archive alike.
TEST(ScanCache, RecordingsComeBackWithTheirTimesAndWarnings) {
  const TempDir dir;
  tapesynth::Content content;
  content.Program(TapeName("CRUSH"), ProgramImage("CRUSH"), 1.0, {8 * 10 + 1});
  content.Program(TapeName("REVENGE"), ProgramImage("REVENGE", 30), 1.0);
  const Bytes frog = ProgramImage("FROG");
  content.Program(TapeName("FROG"), Bytes(frog.begin(), frog.begin() + 80), 1.0);
  content.Silence(1.0);
  const std::string wav = dir / "Side.wav";
  ASSERT_TRUE(tapesynth::WriteSound(wav, tapesynth::Play(content, {22050}), 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  std::ifstream in(wav, std::ios::binary);
  const Bytes sound{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WriteFile(dir / "Tapes.zip", ZipFile({{"Side.wav", sound}}));
  const std::vector<std::string> names = {"Side.wav", "Tapes.zip"};

  const Result plain = ScanTree(dir.Path(), Options(true, false));
  ASSERT_EQ(plain.db.ItemCount(), 7);
  EXPECT_EQ(plain.db.Item(2).origin.Place(), "program 1 at " + SoundTimeText(1.0));
  ASSERT_GE(plain.warnings.size(), 4U) << "a doubtful bit and a stretch cut short, in each";
  const CacheFile cacheFile;
  const auto first = cacheFile.Open();
  Result firstScan;
  OpensDuring(dir.Path(), names, [&] { firstScan = ScanTree(dir.Path(), Options(true, false, first)); });
  ExpectSame(firstScan, plain, "first scan");
  const auto again = cacheFile.Open();
  Result rescan;
  EXPECT_EQ(OpensDuring(dir.Path(), names, [&] { rescan = ScanTree(dir.Path(), Options(true, false, again)); }), Opens{});
  ExpectSame(rescan, plain, "re-scan");
}

// A hashed scan needs remembered digests, a look inside remembered inner rows, an
// archive's members the same patterns; less than was remembered is always served.
TEST(ScanCache, ServesOnlyWhatTheOptionsAsk) {
  const Tree tree;
  const std::vector<std::string> containers = {"Demo.t81", "Small.zip", "Big.zip", "Bad.zip"};
  const std::vector<std::string> archives = {"Small.zip", "Big.zip", "Bad.zip"};
  const struct {
    const char* label;
    ScanOptions first, second;
    std::vector<std::string> readAgain;
  } cases[] = {
      {"digests asked, none remembered", Options(true, false), Options(true, true), tree.names},
      {"digests remembered, none asked", Options(true, true), Options(true, false), {}},
      {"inside asked, not remembered", Options(false, true), Options(true, true), containers},
      {"inside remembered, not asked", Options(true, true), Options(false, true), {}},
      {"other patterns for members", Options(true, false), Options(true, false, nullptr, "*.P;*.T81;*.BIN"), archives},
  };
  for (const auto& c : cases) {
    const CacheFile cacheFile;
    ScanOptions first = c.first;
    first.cache = cacheFile.Open();
    ScanTree(tree.dir.Path(), first);
    ScanOptions second = c.second;
    second.cache = cacheFile.Open();
    Result result;
    EXPECT_EQ(OpensOfScan(tree, second, &result), EachOnce(c.readAgain)) << c.label;
    ExpectSame(result, ScanTree(tree.dir.Path(), c.second), c.label);
  }
}

void SetMtime(const std::string& path, const struct timespec& mtime) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

struct timespec Mtime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

// Whatever changes a file's size, mtime, ctime, inode or name has it read again. What no
// stamp shows cannot be seen: bytes written past the system (to the device itself, or by a
// file system that keeps no ctime) with size and times as they were.
TEST(ScanCache, ChangedFilesAreReadAgain) {
  const struct {
    const char* label;
    std::function<void(const Tree&)> change;
    std::vector<std::string> readAgain;
  } cases[] = {
      {"grown", [](const Tree& t) { WriteFile(t.dir / "a.p", ProgramImage("A", 40)); }, {"a.p"}},
      {"touched, same bytes",
       [](const Tree& t) { SetMtime(t.dir / "b.p", {Mtime(t.dir / "b.p").tv_sec + 60, 0}); },
       {"b.p"}},
      {"same size, other bytes, mtime put back",
       [](const Tree& t) {
         const struct timespec mtime = Mtime(t.dir / "a.p");
         WriteFile(t.dir / "a.p", ProgramImage("Z"));
         SetMtime(t.dir / "a.p", mtime);
       },
       {"a.p"}},
      {"replaced by another file of the same size and mtime",
       [](const Tree& t) {
         const struct timespec mtime = Mtime(t.dir / "sub/c.p");
         WriteFile(t.dir / "new.tmp", ProgramImage("X"));
         SetMtime(t.dir / "new.tmp", mtime);
         ASSERT_EQ(std::rename((t.dir / "new.tmp").c_str(), (t.dir / "sub/c.p").c_str()), 0);
       },
       {"sub/c.p"}},
      {"an archive's member changed in place",
       [](const Tree& t) {
         const struct timespec mtime = Mtime(t.dir / "Small.zip");
         WriteFile(t.dir / "Small.zip", ZipFile({{"Frog.p", ProgramImage("FROG")}, {"notes.txt", Bytes{'h', 'o'}}}));
         SetMtime(t.dir / "Small.zip", mtime);
       },
       {"Small.zip"}},
      {"permissions changed", [](const Tree& t) { ::chmod((t.dir / "Demo.t81").c_str(), 0600); }, {"Demo.t81"}},
  };
  for (const auto& c : cases) {
    const Tree tree;
    const CacheFile cacheFile;
    ScanTree(tree.dir.Path(), Options(true, true, cacheFile.Open()));
    PastTheClocksTick();
    c.change(tree);
    Result result;
    EXPECT_EQ(OpensOfScan(tree, Options(true, true, cacheFile.Open()), &result), EachOnce(c.readAgain)) << c.label;
    ExpectSame(result, ScanTree(tree.dir.Path(), Options(true, true)), c.label);
  }

  // A renamed file is read under its new name: its rows depend on the name.
  const Tree tree;
  const CacheFile cacheFile;
  ScanTree(tree.dir.Path(), Options(true, true, cacheFile.Open()));
  ASSERT_EQ(std::rename((tree.dir / "b.p").c_str(), (tree.dir / "z.p").c_str()), 0);
  Result result;
  const Opens opens = OpensDuring(tree.dir.Path(), {"a.p", "z.p", "Demo.t81"}, [&] {
    result = ScanTree(tree.dir.Path(), Options(true, true, cacheFile.Open()));
  });
  EXPECT_EQ(opens, EachOnce({"z.p"}));
  ExpectSame(result, ScanTree(tree.dir.Path(), Options(true, true)), "renamed");
}

// A file changed shortly before it was read is not remembered: a second change within the
// same tick of the file system's clock would keep its times.
TEST(ScanCache, NewlyChangedFilesAreNotRemembered) {
  const Tree tree;
  const CacheFile cacheFile;
  const std::string path = cacheFile.Path();
  ScanCacheLimits limits;  // the real clock and settling time
  auto cache = std::make_shared<ScanCache>(path, limits);
  ScanTree(tree.dir.Path(), Options(true, true, cache));
  EXPECT_EQ(cache->GetCounts().remembered, 0U);
  EXPECT_EQ(OpensOfScan(tree, Options(true, true, std::make_shared<ScanCache>(path, limits))), EachOnce(tree.names));

  // The same files, a minute on.
  limits.now = [] { return NowNs() + std::int64_t{60} * 1000 * 1000 * 1000; };
  cache = std::make_shared<ScanCache>(path, limits);
  ScanTree(tree.dir.Path(), Options(true, true, cache));
  EXPECT_EQ(cache->GetCounts().remembered, tree.names.size());
  EXPECT_EQ(OpensOfScan(tree, Options(true, true, std::make_shared<ScanCache>(path, limits))), Opens{});
}

std::string ReadAll(const std::string& path) { return ReadTextFile(path); }

void WriteAll(const std::string& path, const std::string& bytes) { WriteFile(path, std::string_view(bytes)); }

// A cache file that is not whole, not ours or not of this version is ignored: every file
// is read, and the file is written anew.
TEST(ScanCache, DamagedCacheFileIsIgnoredAndRebuilt) {
  const Tree tree;
  const Result plain = ScanTree(tree.dir.Path(), Options(true, true));
  const auto flip = [](std::size_t at) {
    return [at](std::string bytes) {
      bytes[std::min(at, bytes.size() - 1)] ^= 0x10;
      return bytes;
    };
  };
  const auto otherProgram = [](std::string bytes) {
    scan_cache::Table table;
    EXPECT_TRUE(scan_cache::ReadTable(bytes, kScanCacheProgram, table));
    return scan_cache::WriteTable(table, "brannoc 0.0.1 scans 1");
  };
  const struct {
    const char* label;
    std::function<std::string(std::string)> damage;
  } cases[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"header cut short", [](std::string bytes) { return bytes.substr(0, 31); }},
      {"cut in half", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
      {"last byte missing", [](std::string bytes) { return bytes.substr(0, bytes.size() - 1); }},
      {"a byte added", [](std::string bytes) { return bytes + '\0'; }},
      {"magic", flip(0)},
      {"format", flip(8)},
      {"length", flip(16)},
      {"checksum", flip(24)},
      {"payload start", flip(40)},
      {"payload middle", [flip](std::string bytes) { return flip(bytes.size() / 2)(bytes); }},
      {"last byte", [flip](std::string bytes) { return flip(bytes.size() - 1)(bytes); }},
      {"foreign text", [](std::string) { return std::string("[scan]\nfiles=8\n"); }},
      {"foreign binary", [](std::string bytes) { return std::string("\x89PNG\r\n\x1a\n", 8) + bytes.substr(8); }},
      {"another version's", otherProgram},
      {"sealed garbage", [](std::string bytes) {
         const std::string payload = bytes.substr(scan_cache::kHeaderSize + 3);
         return scan_cache::Seal(payload) + payload;
       }},
  };
  for (const auto& c : cases) {
    const CacheFile cacheFile;
    ScanTree(tree.dir.Path(), Options(true, true, cacheFile.Open()));
    WriteAll(cacheFile.Path(), c.damage(ReadAll(cacheFile.Path())));
    const auto damaged = cacheFile.Open();
    Result result;
    EXPECT_EQ(OpensOfScan(tree, Options(true, true, damaged), &result), EachOnce(tree.names)) << c.label;
    ExpectSame(result, plain, c.label);
    EXPECT_EQ(damaged->GetCounts().ignoredFiles, 1U) << c.label;
    // Written anew, whole.
    EXPECT_EQ(OpensOfScan(tree, Options(true, true, cacheFile.Open())), Opens{}) << c.label;
  }
}

// A record whose scan does not decode, in a file that is whole (only a faulty writer makes
// one), has its file read again and is replaced; the other records still serve.
TEST(ScanCache, RecordThatDoesNotDecodeIsReadAgainAndReplaced) {
  const Tree tree;
  const CacheFile cacheFile;
  ScanTree(tree.dir.Path(), Options(true, true, cacheFile.Open()));
  const std::string bytes = ReadAll(cacheFile.Path());
  scan_cache::RecordReader reader;
  ASSERT_TRUE(reader.Open(bytes, kScanCacheProgram));
  std::vector<scan_cache::Record> records;
  std::size_t recordBytes = 0;
  for (const char* at = nullptr; reader.Next(at);) {
    records.push_back(scan_cache::RecordAt(at));
    recordBytes += records.back().Bytes();
  }
  ASSERT_TRUE(reader.Whole());
  ASSERT_EQ(records.size(), tree.names.size());
  scan_cache::FileWriter writer(kScanCacheProgram, records.size(), recordBytes);
  std::string broken;
  for (scan_cache::Record& record : records) {
    if (record.name == "a.p") {
      broken = record.scan;
      broken[0] = '\xFF';  // more links than the bytes can hold
      record.scan = broken;
    }
    writer.Put(record);
  }
  ASSERT_FALSE(broken.empty());
  WriteAll(cacheFile.Path(), std::move(writer).Finish());

  const auto cache = cacheFile.Open();
  Result result;
  EXPECT_EQ(OpensOfScan(tree, Options(true, true, cache), &result), EachOnce({"a.p"}));
  ExpectSame(result, ScanTree(tree.dir.Path(), Options(true, true)), "one record broken");
  EXPECT_EQ(cache->GetCounts().found, tree.names.size() - 1);
  EXPECT_EQ(cache->GetCounts().ignoredFiles, 0U);
  EXPECT_EQ(OpensOfScan(tree, Options(true, true, cacheFile.Open())), Opens{}) << "replaced";
}

// Old entries go, and beyond the bounds the least recently used.
TEST(ScanCache, BoundedByAgeAndCount) {
  const Tree one;
  const Tree two;
  std::int64_t now = NowNs();
  const auto clock = [&now] { return now; };
  {
    const CacheFile cacheFile;
    ScanTree(one.dir.Path(), Options(true, true, cacheFile.Open(clock)));
    now += 30 * kDayNs;
    ScanTree(two.dir.Path(), Options(true, true, cacheFile.Open(clock)));
    EXPECT_EQ(OpensOfScan(one, Options(true, true, cacheFile.Open(clock))), Opens{}) << "30 days";
    now += 91 * kDayNs;
    ScanTree(two.dir.Path(), Options(true, true, cacheFile.Open(clock)));
    EXPECT_EQ(OpensOfScan(one, Options(true, true, cacheFile.Open(clock))), EachOnce(one.names)) << "91 days unused";
  }
  {
    const CacheFile cacheFile;
    ScanCacheLimits limits;
    limits.maxEntries = one.names.size();
    ScanTree(one.dir.Path(), Options(true, true, cacheFile.Open(clock, limits)));
    now += kDayNs;
    ScanTree(two.dir.Path(), Options(true, true, cacheFile.Open(clock, limits)));
    EXPECT_EQ(OpensOfScan(two, Options(true, true, cacheFile.Open(clock, limits))), Opens{}) << "the later kept";
    EXPECT_EQ(OpensOfScan(one, Options(true, true, cacheFile.Open(clock, limits))), EachOnce(one.names))
        << "the earlier gone";
  }
  {
    const CacheFile cacheFile;
    ScanCacheLimits limits;
    limits.maxBytes = 1024;  // a few entries of the small files, not the large archive's
    ScanTree(one.dir.Path(), Options(true, true, cacheFile.Open(clock, limits)));
    EXPECT_LE(std::filesystem::file_size(cacheFile.Path()), limits.maxBytes);
  }
}

// Runs side by side keep each other's entries: a save merges what was written meanwhile.
TEST(ScanCache, SavesMergeWithOtherRuns) {
  const Tree one;
  const Tree two;
  const CacheFile cacheFile;
  const auto early = cacheFile.Open();
  struct stat st {};
  ASSERT_EQ(::stat((one.dir / "a.p").c_str(), &st), 0);
  EXPECT_FALSE(early->Find(FileStamp::Of(st), {FolderOrigin(one.dir.Path()), "a.p"}, Options(false, false)));
  ScanTree(two.dir.Path(), Options(true, true, cacheFile.Open()));  // saved while early holds its table
  ScanTree(one.dir.Path(), Options(true, true, early));
  EXPECT_EQ(OpensOfScan(one, Options(true, true, cacheFile.Open())), Opens{});
  EXPECT_EQ(OpensOfScan(two, Options(true, true, cacheFile.Open())), Opens{});
}

// Runs that save into one cache at the same moment keep every one's entries: each merges in
// what the others wrote, one after another.
TEST(ScanCache, SavesAtOnceKeepEveryRunsEntries) {
  constexpr int kRuns = 8;
  std::vector<std::unique_ptr<Tree>> trees;
  for (int i = 0; i < kRuns; ++i) trees.push_back(std::make_unique<Tree>());
  const CacheFile cacheFile;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] { ScanTree(trees[static_cast<std::size_t>(i)]->dir.Path(), Options(true, true, cacheFile.Open())); });
    }
    for (std::thread& run : runs) run.join();
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(OpensOfScan(*trees[static_cast<std::size_t>(i)], Options(true, true, cacheFile.Open())), Opens{})
          << "round " << round << ", run " << i;
    }
  }
}

// A cache that cannot be written loses only itself: the scan is whole.
TEST(ScanCache, CacheThatCannotBeUsedFailsNoScanAndSaysWhy) {
  const Tree tree;
  const TempDir place;
  WriteFile(place / "file", std::string_view("a file where the cache's folder would be"));
  ScanCacheLimits limits;
  limits.settleNs = 0;
  const auto cache = std::make_shared<ScanCache>(place / "file/brannoc/scan-cache", limits);
  ExpectSameButToldOfTheCache(ScanTree(tree.dir.Path(), Options(true, true, cache)),
                              ScanTree(tree.dir.Path(), Options(true, true)), "unusable cache");
  EXPECT_EQ(cache->GetCounts().remembered, 0U);
  EXPECT_EQ(cache->Problem(), place / "file/brannoc" + ": " + std::strerror(ENOTDIR));
  std::string error;
  EXPECT_TRUE(cache->Save(error)) << "nothing to write";

  // A folder where the file would be: never read, and the scan whole.
  const CacheFile cacheFile;
  std::filesystem::create_directories(cacheFile.Path());
  const auto folder = cacheFile.Open();
  ExpectSameButToldOfTheCache(ScanTree(tree.dir.Path(), Options(true, true, folder)),
                              ScanTree(tree.dir.Path(), Options(true, true)), "folder in place");
  EXPECT_NE(folder->Problem().find("not a regular file of the user's own"), std::string::npos) << folder->Problem();
}

// Where the cache keeps its file, nothing but what the user alone can have put there is
// read or written: a link, a hard link, a FIFO or a folder others may write are left alone.
TEST(ScanCache, NeverReadsOrWritesThroughWhatOthersCanPutInItsPlace) {
  const Tree tree;
  struct Case {
    std::string name;
    std::function<void(const TempDir&, const std::string& folder, const std::string& file)> plant;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"symbolic link to a file", [](const TempDir& dir, const std::string&, const std::string& file) {
         WriteFile(dir / "victim", std::string_view("keep"));
         std::filesystem::create_symlink(dir / "victim", file);
       }, ": a symbolic link"},
      {"hard link to a file", [](const TempDir& dir, const std::string&, const std::string& file) {
         WriteFile(dir / "victim", std::string_view("keep"));
         std::filesystem::create_hard_link(dir / "victim", file);
       }, "with one name"},
      {"FIFO", [](const TempDir&, const std::string&, const std::string& file) { ::mkfifo(file.c_str(), 0600); },
       "not a regular file"},
      {"folder others may write", [](const TempDir&, const std::string& folder, const std::string&) {
         ::chmod(folder.c_str(), 0777);
       }, "only they may write"},
      {"folder that is a link", [](const TempDir& dir, const std::string& folder, const std::string&) {
         std::filesystem::remove_all(folder);
         std::filesystem::create_directories(dir / "elsewhere");
         std::filesystem::create_symlink(dir / "elsewhere", folder);
       }, "a symbolic link, not a folder"},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const std::string folder = dir / "brannoc";
    const std::string file = folder + "/scan-cache";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    c.plant(dir, folder, file);
    ScanCacheLimits limits;
    limits.settleNs = 0;
    const auto cache = std::make_shared<ScanCache>(file, limits);
    ExpectSameButToldOfTheCache(ScanTree(tree.dir.Path(), Options(true, true, cache)),
                                ScanTree(tree.dir.Path(), Options(true, true)), c.name);
    EXPECT_NE(cache->Problem().find(c.why), std::string::npos) << c.name << ": " << cache->Problem();
    if (std::filesystem::exists(dir / "victim")) {
      EXPECT_EQ(ReadTextFile(dir / "victim"), "keep") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/scan-cache")) << c.name;
  }
}

// A file that changed while it was read is not remembered.
TEST(ScanCache, FileChangedDuringTheReadIsNotRemembered) {
  const Tree tree;
  const CacheFile cacheFile;
  const auto cache = cacheFile.Open();
  struct stat st {};
  ASSERT_EQ(::stat((tree.dir / "a.p").c_str(), &st), 0);
  const ListedFile file{FolderOrigin(tree.dir.Path()), "a.p"};
  const ScanOptions options = Options(false, false);
  FileStamp after = FileStamp::Of(st);
  after.mtimeNs += 1;
  cache->Remember(FileStamp::Of(st), after, file, options, ScanFile(file, options));
  EXPECT_EQ(cache->GetCounts().remembered, 0U);
  EXPECT_FALSE(cache->Find(FileStamp::Of(st), file, options));
  EXPECT_FALSE(cache->Find(after, file, options));
}

TEST(ScanCache, UserCachePathFollowsXdgCacheHomeThenHome) {
  const char* savedXdg = std::getenv("XDG_CACHE_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  const std::string home = savedHome ? savedHome : "";
  const struct {
    const char* xdg;
    const char* home;
    std::string path;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/brannoc/scan-cache"},
      {nullptr, "/home/u", "/home/u/.cache/brannoc/scan-cache"},
      {"relative", "/home/u", "/home/u/.cache/brannoc/scan-cache"},  // a relative one is ignored
      {"", "/home/u", "/home/u/.cache/brannoc/scan-cache"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    if (c.xdg) ::setenv("XDG_CACHE_HOME", c.xdg, 1);
    else ::unsetenv("XDG_CACHE_HOME");
    if (c.home) ::setenv("HOME", c.home, 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(ScanCache::UserCachePath(), c.path) << (c.xdg ? c.xdg : "(none)");
    EXPECT_EQ(ScanCache::ForUser() == nullptr, c.path.empty());
  }
  if (savedXdg) ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
  else ::unsetenv("HOME");
}

// The cache file's form: what is written reads back the same, and a scan's bytes give the
// same rows under any folder.
TEST(ScanCacheFormat, RoundTrips) {
  const Tree tree;
  const ScanOptions options = Options(true, true);
  const ListedFile file{FolderOrigin(tree.dir.Path()), "Big.zip"};
  const FileScan scan = ScanFile(file, options);
  ASSERT_GT(scan.rows.size(), 5U);
  const std::string bytes = scan_cache::EncodeScan(scan, scan.rows.front().origin);
  ASSERT_FALSE(bytes.empty());

  const ListedFile moved{FolderOrigin("/elsewhere"), "Big.zip"};
  FileScan decoded;
  ASSERT_TRUE(scan_cache::DecodeScan(bytes, FileOrigin(moved.folder, moved.name), decoded));
  ASSERT_EQ(decoded.rows.size(), scan.rows.size());
  for (std::size_t i = 0; i < scan.rows.size(); ++i) {
    EXPECT_EQ(decoded.rows[i].fields, scan.rows[i].fields);
    EXPECT_EQ(decoded.rows[i].origin.Path(), "/elsewhere/Big.zip");
    EXPECT_EQ(decoded.rows[i].origin.Place(), scan.rows[i].origin.Place());
    ASSERT_TRUE(decoded.rows[i].digests);
    EXPECT_EQ(*decoded.rows[i].digests, *scan.rows[i].digests);
  }
  // Rows of one container share its link, as the scan made them: the archive's members
  // the file's, the tape's program the member's.
  EXPECT_EQ(decoded.rows[1].fields[kDosName], "Big.zip (Two).p81");
  EXPECT_EQ(decoded.rows[1].origin.Link()->parent, decoded.rows[0].origin.Link());
  EXPECT_EQ(decoded.rows[2].origin.Link()->parent, decoded.rows[1].origin.Link());
  EXPECT_EQ(decoded.rows[3].origin.Link()->parent, decoded.rows[0].origin.Link());

  // Rows that lie outside the file are not taken.
  FileScan foreign = scan;
  foreign.rows.emplace_back().origin = FileOrigin(moved.folder, "other.p");
  EXPECT_EQ(scan_cache::EncodeScan(foreign, scan.rows.front().origin), "");
  // Nor a second row at the file itself, which no scan makes and no reader takes.
  FileScan twice;
  twice.rows = {scan.rows.front(), scan.rows.front()};
  EXPECT_EQ(scan_cache::EncodeScan(twice, scan.rows.front().origin), "");

  scan_cache::Table table;
  table[{1, 2, "Big.zip"}] = {100, 5, 6, 19000, true, true, "*.*", bytes};
  table[{1, 3, "a.p"}] = {10, -5, 7, 19001, false, false, "", bytes};
  const std::string written = scan_cache::WriteTable(table, "program");
  scan_cache::Table read;
  EXPECT_TRUE(scan_cache::ReadTable(written, "program", read));
  EXPECT_EQ(read, table);
  EXPECT_FALSE(scan_cache::ReadTable(written, "another program", read));
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace brannoc
