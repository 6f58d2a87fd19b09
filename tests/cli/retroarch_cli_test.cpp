#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/audit/audit_test_support.h"
#include "core/collection/container_builders.h"

namespace brannoc::testing {
namespace {

namespace fs = std::filesystem;

// The playlist as Python's json module reads it (tests/tools/playlist_fields.py): a line per
// item, its path and label in hexadecimal and its CRC-32.
CliRun ReadBack(const std::string& playlist) {
  const std::string script = std::string(BRANNOC_TEST_DATA_DIR) + "/../tools/playlist_fields.py";
  CliRun read;
  FILE* pipe = ::popen(("python3 '" + script + "' '" + playlist + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return read;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) read.out.append(buffer, got);
  read.status = ::pclose(pipe);
  return read;
}

std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST(RetroArchCli, PlaylistHasAnEntryPerProgramAndATapeAsOne) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  fs::create_directories(dir / "games");
  WriteFile(dir / "games/frog.p", ProgramImage("FROG"));
  WriteFile(dir / "games/parts.p81", P81File({{"LOADER", ProgramImage("LOADER")}, {"MAIN", ProgramImage("MAIN")}}));
  WriteFile(dir / "games/pack.zip", ZipFile({{"hop.p", ProgramImage("HOP")}}));
  const CliRun run = RunCli({"--inside", "--scan", dir / "games", "--save-playlist", dir / "zx81.lpl"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const CliRun read = ReadBack(dir / "zx81.lpl");
  ASSERT_EQ(read.status, 0) << read.out;
  std::vector<std::string> lines = Lines(read.out);
  std::sort(lines.begin(), lines.end());
  // Each item: path, label, CRC-32. The tape's label is its file's name as the scan took it.
  const std::vector<std::string> paths = {dir / "games/frog.p", dir / "games/pack.zip#hop.p", dir / "games/parts.p81"};
  std::vector<std::string> expected;
  for (const std::string& path : paths) expected.push_back(Hex(path));
  ASSERT_EQ(lines.size(), 3u) << read.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), expected[i]) << lines[i];
  EXPECT_NE(read.out.find(" " + Hex("HOP") + " "), std::string::npos) << read.out;

  // After an audit, a found program's label is its catalogue game's name.
  WriteFile(dir / "zx.dat", LogiqxCatalogue({{"Frog Jumper", "Frog.p", ProgramImage("FROG")}}));
  const CliRun audited = RunCli(
      {"--inside", "--scan", dir / "games", "--audit", dir / "zx.dat", "--save-playlist", dir / "named.lpl"});
  ASSERT_EQ(audited.status, 0) << audited.err;
  const CliRun named = ReadBack(dir / "named.lpl");
  EXPECT_NE(named.out.find(" " + Hex("Frog Jumper") + " "), std::string::npos) << named.out;

  // A playlist that is read-only is refused and stays.
  ::chmod((dir / "zx81.lpl").c_str(), 0444);
  const CliRun refused = RunCli({"--scan", dir / "games", "--save-playlist", dir / "zx81.lpl"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("File error: " + (dir / "zx81.lpl") + ": a protected file"), std::string::npos) << refused.err;
}

TEST(RetroArchCli, ThumbnailsTakeTheNamesRetroArchLooksFor) {
  if (!fs::exists(BRANNOC_ROM_PATH)) GTEST_SKIP() << "needs the test ROM";
  TempDir dir;
  fs::create_directories(dir / "games");
  // Saved as "A*B/C:D?": its ZX81 name, and so its label, holds what RetroArch scrubs.
  WriteFile(dir / "games/odd.p", ProgramImage("A*B/C:D?"));
  const CliRun run = RunCli({"--rom", BRANNOC_ROM_PATH, "--run-seconds", "0.5", "--scan", dir / "games",
                             "--save-thumbnails", dir / "thumbnails"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* kind : {"Named_Snaps", "Named_Titles"}) {
    const std::string png = dir / ("thumbnails/Sinclair - ZX 81/" + std::string(kind) + "/A_B_C_D_.png");
    EXPECT_TRUE(fs::is_regular_file(png)) << png;
    EXPECT_GT(fs::file_size(png), 60u) << png;
  }
}

}  // namespace
}  // namespace brannoc::testing
