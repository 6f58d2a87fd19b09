#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/zx81/reference_crc.h"
#include "core/zx81/test_files.h"
#include "core/zx81/zx81_image_builder.h"

namespace brannoc::testing {
namespace {

std::vector<std::uint8_t> HelloImage() {
  PImage p;
  p.lines = {{10, SaveStatement("HELLO")}, {20, {kZxRun}}};
  return p.Build();
}

// A folder with a .P file, a .81 file, a .Z81 file and a text file.
class ScanCli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "hello.p", HelloImage());
    WriteFile(dir_ / "B.81", std::vector<std::uint8_t>{});
    WriteFile(dir_ / "c.Z81", std::string_view("[CPU]"));
    WriteFile(dir_ / "notes.txt", std::string_view("not a program"));
  }
  TempDir dir_;
};

TEST_F(ScanCli, ListsSevenTabSeparatedFieldsPerRow) {
  const CliRun run = RunCli({"--scan", dir_.Path(), "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::uint8_t> hello = HelloImage();
  const std::string helloBasic = ReferenceCrcText(std::span(hello).subspan(122, hello.size() - 26 - 122 + 1));
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "B.81\t\t0\t00000000\t\t (1Kb)\t",
                                "c.Z81\t\t5\t" + ReferenceCrcText(std::vector<std::uint8_t>{'[', 'C', 'P', 'U', ']'}) +
                                    "\t\t (1Kb)\t",
                                "hello.p\tHELLO\t" + std::to_string(hello.size()) + "\t" + ReferenceCrcText(hello) +
                                    "\t" + helloBasic + "\tHELLO (1Kb)\t",
                                "notes.txt\t\t13\t" + ReferenceCrcText(std::vector<std::uint8_t>(
                                                          {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'})) +
                                    "\t\t (1Kb)\t",
                            }));
}

TEST_F(ScanCli, FilterChoosesTheListedFiles) {
  const struct {
    std::string filter;
    std::vector<std::string> names;
  } cases[] = {{"all", {"B.81", "c.Z81", "hello.p", "notes.txt"}},
               {"zx81", {"B.81", "c.Z81", "hello.p"}},
               {"p", {"hello.p"}},
               {"z81", {"c.Z81"}},
               {"collection", {"B.81", "c.Z81", "hello.p"}}};
  for (const auto& c : cases) {
    const CliRun run = RunCli({"--filter", c.filter, "--scan", dir_.Path(), "--list"});
    ASSERT_EQ(run.status, 0) << c.filter << ": " << run.err;
    std::vector<std::string> names;
    for (const std::string& line : Lines(run.out)) names.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(names, c.names) << c.filter;
  }
  const CliRun unknown = RunCli({"--filter", "bogus", "--list"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
}

TEST_F(ScanCli, ScansAddUp) {
  const CliRun run = RunCli({"--filter", "p", "--scan", dir_.Path(), "--scan", dir_.Path(), "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(ScanCliEscapes, NamesWithTabsNewlinesAndBackslashes) {
  const TempDir dir;
  WriteFile(dir / "a\tb\\c\rd\ne.p", std::vector<std::uint8_t>{});
  const CliRun run = RunCli({"--scan", dir.Path(), "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "a\\tb\\\\c\\rd\\ne.p\t\t0\t00000000\t\t (1Kb)\t\n");
}

TEST(ScanCliFailures, MissingFolderEndsTheRun) {
  const TempDir dir;
  const CliRun run = RunCli({"--scan", dir / "missing", "--list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "") << "steps after a failure do not run";
  // The title keeps its one colon; the text names the folder.
  EXPECT_EQ(run.err, "Disk error: " + dir / "missing" + ": No such file or directory\n");
}

TEST(ScanCliFailures, UnreadableFileWarnsAndKeepsItsRow) {
  const TempDir dir;
  WriteFile(dir / "good.p", HelloImage());
  if (!MakeUnreadableFile(dir / "locked.p")) GTEST_SKIP() << "no unreadable file can be made here";
  const CliRun run = RunCli({"--scan", dir.Path(), "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "warning: " + (dir / "locked.p") + ": Permission denied\n");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2U);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "locked.p").c_str(), &st), 0);
  const std::string sizeClass = st.st_size <= 1024 ? "(1Kb)" : st.st_size <= 2048 ? "(TS1000 or 16Kb)" : "(16Kb)";
  EXPECT_EQ(lines[1], "locked.p\t\t" + std::to_string(st.st_size) + "\t\t\t " + sizeClass + "\t");
}

}  // namespace
}  // namespace brannoc::testing
