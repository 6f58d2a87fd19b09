#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"

namespace brannoc::testing {
namespace {

// Fields of a tab-separated line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// A tree with a tape in a subfolder, an archive, and a hidden folder.
class CollectionCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "sub/.hidden");
    WriteFile(dir_ / "a.p", ProgramImage("A"));
    WriteFile(dir_ / "sub/Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}, {"REVENGE", ProgramImage("REVENGE")}}));
    WriteFile(dir_ / "sub/.hidden/b.p", ProgramImage("B"));
    WriteFile(dir_ / "Games.zip", ZipFile({{"Frog.p", ProgramImage("FROG")}}));
  }
  TempDir dir_;
};

TEST_F(CollectionCli, SourcesGiveEachRowsOrigin) {
  const CliRun run = RunCli({"--recursive", "--inside", "--scan", dir_.Path(), "--sources", "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 12U);
  const std::vector<std::string> sources(lines.begin(), lines.begin() + 6);
  EXPECT_EQ(sources, (std::vector<std::string>{
                         "a.p\t" + dir_ / "a.p" + "\t",
                         "Games.zip\t" + dir_ / "Games.zip" + "\t",
                         "Games.zip (Frog).p\t" + dir_ / "Games.zip" + "\tFrog.p",
                         "Demo.t81\t" + dir_ / "sub/Demo.t81" + "\t",
                         "Demo.t81 (CRUSH).p\t" + dir_ / "sub/Demo.t81" + "\tprogram 1",
                         "Demo.t81 (REVENGE).p\t" + dir_ / "sub/Demo.t81" + "\tprogram 2",
                     }));
  for (std::size_t i = 6; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    EXPECT_EQ(fields.size(), 7U) << lines[i];
    EXPECT_EQ(fields[0], Fields(lines[i - 6])[0]) << "--list and --sources give the rows in the same order";
  }
  EXPECT_EQ(Fields(lines[10])[1], "CRUSH");
}

TEST_F(CollectionCli, OptionsHoldForLaterScansOnly) {
  const CliRun run = RunCli({"--scan", dir_.Path(), "--recursive", "--scan", dir_.Path(), "--inside", "--filter", "p",
                             "--scan", dir_.Path(), "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const std::string& line : Lines(run.out)) names.push_back(Fields(line)[0]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "a.p", "Games.zip",                                                // flat, all files
                       "a.p", "Games.zip", "Demo.t81",                                    // the tree
                       "a.p", "Games.zip", "Games.zip (Frog).p",                          // *.P, and archives inside
                   }));
}

TEST_F(CollectionCli, ImportedRowsHaveNoSource) {
  const std::string dat = std::string(BRANNOC_TEST_DATA_DIR) + "/dat/three_rows_tagged.dat";
  const CliRun run = RunCli({"--import", dat, "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"FROG.P\t\t", "EMPTY.P\t\t", "CAF\u00C9.P\t\t"}));
}

TEST_F(CollectionCli, BadContainersWarnAndKeepTheirRow) {
  WriteFile(dir_ / "Junk.tzx", CountingBytes(2000));
  WriteFile(dir_ / "Bomb.zip", ZipFile({{"bomb.p", std::vector<std::uint8_t>(4 * 1024 * 1024, 0)}}));
  const CliRun run = RunCli({"--inside", "--scan", dir_.Path(), "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                "warning: " + dir_ / "Bomb.zip" + " > bomb.p: inflates past 65536 bytes: cut off",
                                "warning: " + dir_ / "Junk.tzx" + ": not a TZX tape of version 1",
                            }));
  std::vector<std::string> names;
  for (const std::string& line : Lines(run.out)) names.push_back(Fields(line)[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"a.p", "Bomb.zip", "Games.zip", "Games.zip (Frog).p", "Junk.tzx"}));
}

}  // namespace
}  // namespace brannoc::testing
