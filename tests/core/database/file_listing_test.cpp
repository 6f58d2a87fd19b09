#include "core/database/file_listing.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/zx81/test_files.h"

namespace brannoc {
namespace {

using testing::TempDir;
using testing::WriteFile;
using Names = std::vector<std::string>;

TEST(MatchesPattern, WildcardsWithoutRegardToCase) {
  const struct {
    std::string_view name, patterns;
    bool matches;
  } cases[] = {
      {"GAME.P", "*.P", true},
      {"game.p", "*.P", true},
      {"GAME.81", "*.P", false},
      {"GAME.P81", "*.P", false},
      {"GAME.PX", "*.P", false},
      {"GAME.81", "*.P;*.81;*.O", true},
      {"dstar.o", "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV", true},
      {"Demo.t81", "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV", true},
      {"sound.wav", "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV", true},
      {"notes.txt", "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV", false},
      {"README", "*.*", true},  // every name, with or without a dot
      {"a.b.c", "*.*", true},
      {"GAME", "*.P", false},
      {"A.P", "?.P", true},
      {"AB.P", "?.P", false},
      {"*x.p", "*.P", true},    // a star in the name is an ordinary character
      {"a*b.p", "a*b.P", true},
      {"aXb.p", "a*b.P", true},
      {"x.p", ";*.P", true},
      {"x.p", "*.Z81;", false},
      {"", "", true},
      {"ab", "", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.patterns), c.matches) << c.name << " ~ " << c.patterns;
}

TEST(NameLess, AscendingWithoutRegardToCase) {
  Names names = {"b.p", "A.P", "a.p", "B.P", "a10.p", "a2.p", "_x.p", "Z.P"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  EXPECT_EQ(names, (Names{"_x.p", "A.P", "a.p", "a10.p", "a2.p", "B.P", "b.p", "Z.P"}));
}

TEST(FilterEntries, CaptionsAndPatterns) {
  ASSERT_EQ(kFilters.size(), 5U);
  EXPECT_EQ(kFilters[0].caption, "All ZX81 files.");
  EXPECT_EQ(kFilters[0].pattern, "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV");
  EXPECT_EQ(kFilters[1].caption, "'P'&'81' files only.");
  EXPECT_EQ(kFilters[1].pattern, "*.P");
  EXPECT_EQ(kFilters[2].caption, "'Z81' images only.");
  EXPECT_EQ(kFilters[2].pattern, "*.Z81");
  EXPECT_EQ(kFilters[3].caption, "ZX81 programs, tapes, archives and recordings.");
  EXPECT_EQ(kFilters[4].caption, "All files.");
  EXPECT_EQ(kFilters[4].pattern, "*.*");
  EXPECT_EQ(kAllFilesFilter, 4U);
}

// The collection filter lists every file the scan reads as a program or looks into, and
// no text file.
TEST(FilterEntries, CollectionTakesWhatTheScanReads) {
  const std::string_view pattern = kFilters[kCollectionFilter].pattern;
  for (const char* name : {"frog.p", "FROG.81", "a.p81", "Demo.t81", "Hopper.tzx", "x.z81", "set.zip", "set.7z",
                           "set.rar", "set.tar", "set.tar.gz", "set.tgz", "set.tar.bz2", "set.tar.xz", "set.tar.zst",
                           "set.lzh", "frog.p.gz", "frog.p.bz2", "frog.p.xz", "frog.p.zst", "tape.wav", "tape.FLAC"}) {
    EXPECT_TRUE(MatchesPattern(name, pattern)) << name;
  }
  for (const char* name : {"readme.txt", "frog.p.txt", "index.html", "game.z80", "notes"}) {
    EXPECT_FALSE(MatchesPattern(name, pattern)) << name;
  }
}

class ListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"GAME.P", "game.p", "GAME.81", "b.P", "README", "x.z81", "caf\xe9.p"}) {
      WriteFile(dir_ / name, std::string_view("x"));
    }
    WriteFile(dir_ / ".hidden.p", std::string_view("x"));
    ASSERT_EQ(::mkdir((dir_ / "folder.p").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir_ / "pipe.p").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("GAME.81", (dir_ / "link.P").c_str()), 0);
    ASSERT_EQ(::symlink("folder.p", (dir_ / "dirlink.p").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir_ / "dangling.p").c_str()), 0);
    MakeSocket(dir_ / "socket.p");
  }

  static void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }

  TempDir dir_;
};

TEST_F(ListFilesTest, OnlyRegularVisibleFilesThatMatchInNameOrder) {
  const struct {
    std::string_view patterns;
    Names names;
  } cases[] = {
      {"*.*", {"b.P", "caf\xe9.p", "GAME.81", "GAME.P", "game.p", "link.P", "README", "x.z81"}},
      {"*.P", {"b.P", "caf\xe9.p", "GAME.P", "game.p", "link.P"}},
      {"*.Z81", {"x.z81"}},
      {"*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV",
       {"b.P", "caf\xe9.p", "GAME.81", "GAME.P", "game.p", "link.P", "x.z81"}},
      {"*.TZX", {}},
  };
  for (const auto& c : cases) {
    std::string error = "unset";
    EXPECT_EQ(ListFiles(dir_.Path(), c.patterns, &error), c.names) << c.patterns;
    EXPECT_EQ(error, "") << c.patterns;
  }
}

TEST(ListFiles, MissingFolderGivesTheSystemError) {
  const TempDir dir;
  std::string error;
  EXPECT_EQ(ListFiles(dir / "missing", "*.*", &error), Names{});
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(ListFiles(dir / "missing", "*.*"), Names{});
}

}  // namespace
}  // namespace brannoc
