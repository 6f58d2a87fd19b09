#include "core/collection/scan_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/tree_walk.h"
#include "core/collection/directory_scan.h"
#include "core/database/open_counter.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

// Everything a scan gives its caller, in the order it gives it.
struct ScanRecord {
  std::vector<std::vector<std::string>> rows;  // fields, icon, origin
  std::vector<std::pair<std::string, std::string>> warnings;
  std::vector<std::pair<std::size_t, std::size_t>> progress;

  bool operator==(const ScanRecord&) const = default;
};

// A scan on the given number of threads into a database that holds one row already;
// progress asks to stop after stopAfter files.
ScanRecord Record(const std::vector<ListedFile>& files, ScanOptions options, unsigned threads,
                  std::size_t stopAfter = SIZE_MAX) {
  options.threads = threads;
  WorkingDatabase db;
  db.AppendItem("earlier.p");
  ScanRecord record;
  for (ScanWarning& warning : Scan_Rom_Path(db, files, true, options, [&](std::size_t done, std::size_t total) {
         record.progress.emplace_back(done, total);
         return done < stopAfter;
       })) {
    record.warnings.emplace_back(warning.Where(), std::move(warning.message));
  }
  for (const DatabaseItem& item : db.Items()) {
    std::vector<std::string> row(item.fields.begin(), item.fields.end());
    row.push_back(item.icon);
    row.push_back(item.origin.Text());
    record.rows.push_back(std::move(row));
  }
  return record;
}

std::vector<ListedFile> List(const std::string& dir, const ScanOptions& options) {
  ScanListing listing;
  std::string error;
  EXPECT_TRUE(ListScanFiles(dir, options, listing, error)) << error;
  return listing.files;
}

ScanOptions TreeAndInside() {
  ScanOptions options;
  options.recursive = true;
  options.lookInside = true;
  return options;
}

// A tree of loose files, tapes and archives, with something wrong in a few of them, so
// that files give from none to many rows and warnings.
class Collection {
 public:
  Collection() {
    std::filesystem::create_directories(dir_ / "b/sub");
    for (int i = 0; i < 40; ++i) {
      const std::string name = "GAME" + std::to_string(i);
      WriteFile(dir_ / (i % 3 == 0 ? "b/" : "") + name + ".p", ProgramImage(name, 10 + i));
    }
    WriteFile(dir_ / "b/Demo.t81", T81File({{"ONE", ProgramImage("ONE")}, {"TWO", ProgramImage("TWO")}}));
    WriteFile(dir_ / "b/sub/Cut.t81", T81File({{"CUT", ProgramImage("CUT"), "99999"}}));
    WriteFile(dir_ / "b/sub/Games.zip",
              ZipFile({{"Frog.p", ProgramImage("FROG")},
                       {"Inner.zip", ZipFile({{"Toad.p", ProgramImage("TOAD")}})},
                       {"Frog.p", ProgramImage("FROG2")},
                       {"../Out.p", ProgramImage("OUT")}}));
    WriteFile(dir_ / "Broken.zip", std::string_view("PK\3\4 not really"));
    WriteFile(dir_ / "big.p", CountingBytes(100000));
    WriteFile(dir_ / "empty.p", std::vector<std::uint8_t>{});
    WriteFile(dir_ / "gone.p", ProgramImage("GONE"));
    files_ = List(dir_.Path(), TreeAndInside());
    // Listed, then gone before the scan reads it.
    std::filesystem::remove(dir_ / "gone.p");
  }
  const std::vector<ListedFile>& Files() const { return files_; }

 private:
  TempDir dir_;
  std::vector<ListedFile> files_;
};

// The rows, their order, the warnings and every progress call are the same on any number
// of threads as on one.
TEST(ScanPool, SameAsOneThreadOnATreeWithContainers) {
  const Collection collection;
  ASSERT_GT(collection.Files().size(), 40U);
  const ScanRecord alone = Record(collection.Files(), TreeAndInside(), 1);
  ASSERT_GT(alone.rows.size(), collection.Files().size() + 4) << "the containers give rows of their own";
  ASSERT_GE(alone.warnings.size(), 4U) << "the gone file, the cut tape, the unsafe member, the broken archive";
  ASSERT_EQ(alone.progress.size(), collection.Files().size());
  for (std::size_t done = 1; done <= alone.progress.size(); ++done) {
    EXPECT_EQ(alone.progress[done - 1], std::make_pair(done, collection.Files().size()));
  }
  for (const unsigned threads : {0U, 2U, 3U, 8U}) {
    // Run again: a wrong order would show only now and then.
    for (int run = 0; run < 5; ++run) {
      EXPECT_EQ(Record(collection.Files(), TreeAndInside(), threads), alone) << threads << " threads";
    }
  }
}

TEST(ScanPool, SameAsOneThreadOnTheCorpus) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ScanOptions tree;
  tree.recursive = true;
  for (const ScanOptions& options : {tree, TreeAndInside()}) {
    const std::vector<ListedFile> files = List(corpus.string(), options);
    ASSERT_GT(files.size(), 100U);
    const ScanRecord alone = Record(files, options, 1);
    ASSERT_GE(alone.rows.size(), 1 + files.size());
    for (const unsigned threads : {0U, 2U, 4U}) {
      EXPECT_EQ(Record(files, options, threads), alone) << threads << " threads, inside " << options.lookInside;
    }
  }
}

// A stop keeps the rows of the files before it, each file's rows whole, and the progress
// is told once per file up to the stop.
TEST(ScanPool, StopKeepsTheRowsOfTheFilesBefore) {
  const Collection collection;
  const std::vector<ListedFile>& files = collection.Files();
  for (const unsigned threads : {2U, 4U}) {
    for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{5}, files.size() - 3, files.size()}) {
      const ScanRecord stopped = Record(files, TreeAndInside(), threads, stopAfter);
      const std::vector<ListedFile> before(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(stopAfter));
      ScanRecord expected = Record(before, TreeAndInside(), 1);
      for (auto& [done, total] : expected.progress) total = files.size();
      EXPECT_EQ(stopped, expected) << threads << " threads, stop after " << stopAfter;
    }
  }
}

// The threads read only a few files ahead: a scan stopped after its first file has not
// read the folder through.
TEST(ScanPool, ReadsOnlyAFewFilesAhead) {
  const TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    names.push_back("GAME" + std::to_string(i) + ".p");
    WriteFile(dir / names.back(), ProgramImage("GAME"));
  }
  for (const unsigned threads : {2U, 4U, 0U}) {
    const OriginLink folder = FolderOrigin(dir.Path());
    std::vector<ListedFile> files;
    for (const std::string& name : names) files.push_back({folder, name});
    ScanOptions options;
    options.threads = threads;
    WorkingDatabase db;
    const auto opens = OpensDuring(dir.Path(), names, [&] {
      Scan_Rom_Path(db, files, false, options, [](std::size_t, std::size_t) { return false; });
    });
    EXPECT_EQ(db.ItemCount(), 1);
    EXPECT_GE(opens.size(), 1U);
    EXPECT_LE(opens.size(), 100U) << threads << " threads";
  }
}

TEST(ScanPool, ThreadCount) {
  ScanOptions options;
  EXPECT_GE(ScanPool::ThreadCount(options, 1000), 2U) << "reads in flight pay even on one core";
  EXPECT_EQ(ScanPool::ThreadCount(options, 1), 1U) << "no thread for a single file";
  options.threads = 8;
  EXPECT_EQ(ScanPool::ThreadCount(options, 3), 3U);
}

}  // namespace
}  // namespace brannoc
