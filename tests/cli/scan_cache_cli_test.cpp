// brannoc-cli's scans remember files in the user's cache folder ($XDG_CACHE_HOME/brannoc):
// a second run reads no unchanged file; --no-cache reads them all and leaves the cache be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/database/open_counter.h"
#include "core/zx81/test_files.h"

namespace brannoc::testing {
namespace {

// A copy of corpus programs of this test program's own: the opens it counts are this run's,
// not those of other tests reading the corpus meanwhile. Made once, and left to settle past
// the time within which the cache does not remember a changed file.
const std::string& SettledCopy() {
  // Held to the end of the process, for the removal at exit to read.
  static const std::string* const copy = [] {
    const std::filesystem::path corpus = BRANNOC_CORPUS_DIR "/chernandezba_zesarux";
    if (!std::filesystem::is_directory(corpus)) return new std::string();
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoc-cache-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), pattern / entry.path().filename());
    }
    ::sleep(4);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(SettledCopy(), ignored);
    });
    return new std::string(pattern);
  }();
  return *copy;
}

// Runs with XDG_CACHE_HOME set to a folder of the test's, and back as it was after.
class ScanCacheCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    hadCache_ = saved != nullptr;
    if (saved) savedCache_ = saved;
    ::setenv("XDG_CACHE_HOME", cacheHome_.Path().c_str(), 1);
    corpus_ = SettledCopy();
    if (corpus_.empty()) GTEST_SKIP() << "the ZX81 corpus is not on this machine";
    for (const auto& entry : std::filesystem::directory_iterator(corpus_)) {
      if (entry.is_regular_file()) names_.push_back(entry.path().filename().string());
    }
    ASSERT_FALSE(names_.empty());
  }
  void TearDown() override {
    if (hadCache_) ::setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
  }

  std::string CacheFile() const { return cacheHome_ / "brannoc/scan-cache"; }

  std::map<std::string, int> Opens(const std::vector<std::string>& args, CliRun& run) const {
    return OpensDuring(corpus_, names_, [&] { run = RunCli(args); });
  }

  std::map<std::string, int> EachOnce() const {
    std::map<std::string, int> opens;
    for (const std::string& name : names_) opens[name] = 1;
    return opens;
  }

  TempDir cacheHome_;
  std::string corpus_;
  std::vector<std::string> names_;
  bool hadCache_ = false;
  std::string savedCache_;
};

TEST_F(ScanCacheCli, SecondRunReadsNoUnchangedFile) {
  const std::vector<std::string> args = {"--inside", "--hashes", "--scan", corpus_, "--list", "--digests", "--sources"};
  CliRun first;
  EXPECT_EQ(Opens(args, first), EachOnce());
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(std::filesystem::is_regular_file(CacheFile()));
  CliRun second;
  EXPECT_EQ(Opens(args, second), (std::map<std::string, int>{}));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
  EXPECT_GT(Lines(second.out).size(), names_.size()) << "rows inside the containers too";
}

TEST_F(ScanCacheCli, NoCacheReadsEveryFileAndLeavesTheCacheBe) {
  const std::vector<std::string> args = {"--inside", "--scan", corpus_, "--list"};
  CliRun run;
  EXPECT_EQ(Opens({"--no-cache", "--inside", "--scan", corpus_, "--list"}, run), EachOnce());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  const std::string uncached = run.out;

  ASSERT_EQ(RunCli(args).status, 0);
  ASSERT_TRUE(std::filesystem::is_regular_file(CacheFile()));
  const auto written = std::filesystem::last_write_time(CacheFile());
  EXPECT_EQ(Opens({"--no-cache", "--inside", "--scan", corpus_, "--list"}, run), EachOnce());
  EXPECT_EQ(run.out, uncached);
  EXPECT_EQ(std::filesystem::last_write_time(CacheFile()), written);
  // Only later scans: the one before --no-cache still uses the cache.
  EXPECT_EQ(Opens({"--inside", "--scan", corpus_, "--no-cache", "--list"}, run), (std::map<std::string, int>{}));
  EXPECT_EQ(run.out, uncached);
}

// A cache that cannot be written or read changes nothing a run prints or returns.
TEST_F(ScanCacheCli, UnusableCacheFailsNothing) {
  const std::vector<std::string> args = {"--inside", "--hashes", "--scan", corpus_, "--digests"};
  ::setenv("XDG_CACHE_HOME", "/dev/null/cache", 1);
  const CliRun expected = RunCli(args);
  ::setenv("XDG_CACHE_HOME", cacheHome_.Path().c_str(), 1);
  ASSERT_EQ(expected.status, 0) << expected.err;
  // One warning says why the cache is not used; the scan is whole.
  EXPECT_EQ(expected.err, "warning: /dev/null/cache/brannoc/scan-cache: the scan cache is not used: /dev/null/cache/brannoc: "
                          "Not a directory\n");
  std::filesystem::create_directories(CacheFile());  // a folder in the file's place
  const CliRun run = RunCli(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, "warning: " + CacheFile() + ": the scan cache is not used: " + CacheFile() +
                         ": not a regular file of the user's own with one name\n");
  std::filesystem::remove(CacheFile());
  WriteFile(CacheFile(), std::string_view("damaged"));
  const CliRun damaged = RunCli(args);
  EXPECT_EQ(damaged.status, 0);
  EXPECT_EQ(damaged.out, expected.out);
  CliRun again;
  EXPECT_EQ(Opens(args, again), (std::map<std::string, int>{})) << "written anew";
  EXPECT_EQ(again.out, expected.out);
}

}  // namespace
}  // namespace brannoc::testing
