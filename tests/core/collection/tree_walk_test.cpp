#include "core/collection/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/database/file_listing.h"
#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

// The listed files as paths relative to root.
std::vector<std::string> Relative(const ScanListing& listing, const std::string& root) {
  std::vector<std::string> paths;
  for (const ListedFile& file : listing.files) paths.push_back(file.Path().substr(root.size() + 1));
  return paths;
}

void MakeTree(const TempDir& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::filesystem::create_directories(std::filesystem::path(dir / file).parent_path());
    WriteFile(dir / file, std::string_view("x"));
  }
}

ScanListing List(const std::string& dir, ScanOptions options) {
  ScanListing listing;
  std::string error;
  EXPECT_TRUE(ListScanFiles(dir, options, listing, error)) << error;
  return listing;
}

TEST(ListScanFiles, TreeInOrderFilterEveryFolder) {
  const TempDir dir;
  MakeTree(dir, {"b.p", "A/z.p", "A/y.txt", "a.p", "C/D/e.P", "C/d.p", "c.p", "C/D/.hidden.p", ".secret/x.p",
                 "Empty/readme.txt", "games.zip"});
  ScanOptions options;
  options.recursive = true;
  options.patterns = "*.P";
  // Folders and files side by side, ascending without regard to case (a name before its
  // longer namesakes, as the file pane orders them); a folder's files where it stands.
  EXPECT_EQ(Relative(List(dir.Path(), options), dir.Path()),
            (std::vector<std::string>{"A/z.p", "a.p", "b.p", "C/D/e.P", "C/d.p", "c.p"}));

  options.lookInside = true;  // archives are listed too, whatever the filter, for their members
  EXPECT_EQ(Relative(List(dir.Path(), options), dir.Path()),
            (std::vector<std::string>{"A/z.p", "a.p", "b.p", "C/D/e.P", "C/d.p", "c.p", "games.zip"}));

  options.recursive = false;
  options.lookInside = false;
  const ScanListing flat = List(dir.Path(), options);
  std::vector<std::string> names;
  for (const ListedFile& file : flat.files) names.push_back(file.name);
  EXPECT_EQ(names, ListFiles(dir.Path(), "*.P")) << "without subfolders, the file pane's listing";
}

TEST(ListScanFiles, LinksToFoldersAreNotFollowed) {
  const TempDir dir;
  MakeTree(dir, {"a/one.p", "b/two.p"});
  ASSERT_EQ(::symlink("..", (dir / "a/up").c_str()), 0);        // a loop
  ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "b/root").c_str()), 0);
  ASSERT_EQ(::symlink("../a/one.p", (dir / "b/alias.p").c_str()), 0);  // a link to a file is listed
  ASSERT_EQ(::symlink("nowhere.p", (dir / "b/dangling.p").c_str()), 0);
  ScanOptions options;
  options.recursive = true;
  const ScanListing listing = List(dir.Path(), options);
  EXPECT_EQ(Relative(listing, dir.Path()), (std::vector<std::string>{"a/one.p", "b/alias.p", "b/two.p"}));
  EXPECT_TRUE(listing.warnings.empty());
}

TEST(ListScanFiles, FilesShareTheirFolder) {
  const TempDir dir;
  MakeTree(dir, {"sub/one.p", "sub/two.p"});
  ScanOptions options;
  options.recursive = true;
  const ScanListing listing = List(dir.Path(), options);
  ASSERT_EQ(listing.files.size(), 2U);
  EXPECT_EQ(listing.files[0].folder, listing.files[1].folder);
  EXPECT_EQ(listing.files[0].folder->name, dir / "sub");
}

// A folder that cannot be read is a warning; the walk goes on. The superuser reads any
// folder, so the walk then runs in a child that gave up its privileges.
TEST(ListScanFiles, UnreadableFolderIsAWarning) {
  const TempDir dir;
  MakeTree(dir, {"a.p", "locked/inside.p", "z/last.p"});
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  ScanOptions options;
  options.recursive = true;
  const auto run = [&] {
    const ScanListing listing = List(dir.Path(), options);
    const std::vector<std::string> files = Relative(listing, dir.Path());
    return files == std::vector<std::string>{"a.p", "z/last.p"} && listing.warnings.size() == 1 &&
           listing.warnings[0].Where() == dir / "locked" && listing.warnings[0].message == std::strerror(EACCES);
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(run());
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(dropped ? (run() ? 0 : 1) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "listing or warning not as expected for an unreadable folder";
  }
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST(ListScanFiles, MissingFolderFails) {
  const TempDir dir;
  ScanListing listing;
  std::string error;
  EXPECT_FALSE(ListScanFiles(dir / "missing", ScanOptions{}, listing, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

}  // namespace
}  // namespace brannoc
