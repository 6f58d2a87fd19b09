#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/audit/audit_test_support.h"

namespace brannoc::testing {
namespace {

// What a writer of a file the user chose finds in its place, and whether that may be
// replaced: as the DAT save, a read-only or hidden file, a FIFO, a device node or a folder
// is refused and left exactly as it was.
struct Target {
  std::string name;
  std::function<bool(const std::string& path)> plant;  // false: cannot be made here
  bool replaced;
};

std::vector<Target> Targets() {
  return {
      {"missing", [](const std::string&) { return true; }, true},
      {"writable file", [](const std::string& path) { WriteFile(path, std::string_view("old")); return true; }, true},
      {"read-only file",
       [](const std::string& path) {
         WriteFile(path, std::string_view("old"));
         return ::chmod(path.c_str(), 0444) == 0;
       },
       false},
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }, false},
      // A copy of /dev/null: only the administrator may make one.
      {"device node",
       [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, false},
      {"folder", [](const std::string& path) { return std::filesystem::create_directory(path); }, false},
  };
}

struct Seen {
  mode_t mode = 0;
  std::string content;
};

Seen Look(const std::string& path) {
  Seen seen;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return seen;
  seen.mode = st.st_mode;
  if (S_ISREG(st.st_mode)) seen.content = ReadTextFile(path);
  return seen;
}

void ExpectRefusedOrReplaced(const std::vector<std::string>& before, const std::string& target) {
  for (const Target& t : Targets()) {
    TempDir dir;
    std::filesystem::create_directories(dir / "games");
    WriteFile(dir / "games/frog.p", ProgramImage("FROG"));
    WriteFile(dir / "zx.dat", LogiqxCatalogue({{"Lost", "Lost.p", ProgramImage("LOST")}}));
    const std::string path = dir / "out";
    if (!t.plant(path)) continue;
    const Seen planted = Look(path);
    std::vector<std::string> args = {"--scan", dir / "games", "--audit", dir / "zx.dat"};
    args.insert(args.end(), before.begin(), before.end());
    args.push_back(target);
    args.push_back(path);
    const CliRun run = RunCli(args);
    if (t.replaced) {
      EXPECT_EQ(run.status, 0) << target << " over " << t.name << ": " << run.err;
      EXPECT_TRUE(S_ISREG(Look(path).mode)) << target << " over " << t.name;
      if (t.name == "writable file") {
        EXPECT_EQ(Look(path).mode & 07777, planted.mode & 07777) << target << " keeps the file's permissions";
      }
    } else {
      EXPECT_EQ(run.status, 1) << target << " over " << t.name;
      EXPECT_NE(run.err.find("File error:"), std::string::npos) << target << " over " << t.name << ": " << run.err;
      const Seen after = Look(path);
      EXPECT_EQ(after.mode, planted.mode) << target << " over " << t.name;
      EXPECT_EQ(after.content, planted.content) << target << " over " << t.name;
    }
  }
}

TEST(ProtectedTargets, FixdatReplacesOnlyWhatADatSaveWould) { ExpectRefusedOrReplaced({}, "--save-fixdat"); }

TEST(ProtectedTargets, TapeSoundReplacesOnlyWhatADatSaveWould) { ExpectRefusedOrReplaced({}, "--save-tape-audio"); }

}  // namespace
}  // namespace brannoc::testing
