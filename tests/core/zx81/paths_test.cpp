#include "core/zx81/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(Paths, FileExists) {
  const TempDir dir;
  WriteFile(dir / "GAME.P", std::string_view("x"));
  WriteFile(dir / ".hidden.p", std::string_view("x"));
  ASSERT_EQ(::mkfifo((dir / "pipe.p").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("GAME.P", (dir / "link.p").c_str()), 0);
  ASSERT_EQ(::symlink("missing.p", (dir / "dangling.p").c_str()), 0);
  const struct {
    std::string path;
    bool exists;
  } cases[] = {{"", false},
               {dir.Path(), true},
               {dir / "GAME.P", true},
               {dir / "missing.p", false},
               {dir / ".hidden.p", false},
               {dir / "pipe.p", false},
               {dir / "link.p", true},
               {dir / "dangling.p", false},
               {dir / "GAME.P/inner", false}};
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

TEST(Paths, GetLongPathIsCanonicalOrEmpty) {
  const TempDir dir;
  const std::string canonical = std::filesystem::canonical(dir.Path()).string();
  WriteFile(dir / "GAME.P", std::string_view("x"));
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  EXPECT_EQ(GetLongPath(dir / "GAME.P"), canonical + "/GAME.P");
  EXPECT_EQ(GetLongPath(dir / "sub/../GAME.P"), canonical + "/GAME.P");
  EXPECT_EQ(GetLongPath(dir / "missing.p"), "");
  EXPECT_EQ(GetLongPath(""), "");

  // No length limit: a path far beyond 255 characters keeps its long form.
  std::string deep = dir.Path();
  std::string expected = canonical;
  for (int i = 0; i < 12; ++i) {
    const std::string component = "folder-with-a-rather-long-name-" + std::to_string(i);
    deep += "/" + component;
    expected += "/" + component;
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_GT(expected.size(), 255U);
  EXPECT_EQ(GetLongPath(deep), expected);
}

TEST(Paths, GetFileName) {
  const TempDir dir;
  WriteFile(dir / "FROG.P", std::string_view("x"));
  WriteFile(dir / " padded.p ", std::string_view("x"));
  const struct {
    std::string path, name;
  } cases[] = {{dir / "FROG.P", "FROG.P"},
               {"FROG.P", "FROG.P"},
               {"/GAMES/NO.DIR/README", "README"},  // missing: the path itself
               {"/GAMES/ SPACED.P ", "SPACED.P"},
               {" LONE.P ", " LONE.P "},            // no separator: the whole text
               {dir / " padded.p ", "padded.p"},
               {"/GAMES/", ""}};
  for (const auto& c : cases) EXPECT_EQ(GetFileName(c.path), c.name) << '"' << c.path << '"';
}

TEST(Paths, GetAppPathIsTheFolderOfTheRunningProgram) {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const std::filesystem::path program(std::string(exe, static_cast<std::size_t>(n)));
  EXPECT_EQ(GetAppPath(), program.parent_path().string());
  EXPECT_TRUE(FileExists(GetAppPath()));
}

TEST(Paths, JoinPathAndHiddenNames) {
  EXPECT_EQ(JoinPath("/a", "b.p"), "/a/b.p");
  EXPECT_EQ(JoinPath("/a/", "b.p"), "/a/b.p");
  EXPECT_EQ(JoinPath("", "b.p"), "/b.p");
  EXPECT_TRUE(IsHiddenName(".x"));
  EXPECT_FALSE(IsHiddenName("x."));
  EXPECT_FALSE(IsHiddenName(""));
}

}  // namespace
}  // namespace brannoc
