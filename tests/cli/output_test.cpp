#include <gtest/gtest.h>

#include "cli/run_cli.h"
#include "core/dat/dat_format.h"
#include "core/dat/dat_test_support.h"

namespace brannoc::testing {
namespace {

// Standard output on a device that takes no byte: whatever the run prints is lost.
CliRun RunCliOnFullDevice(const std::vector<std::string>& args) {
  CliSetting full;
  full.stdoutPath = "/dev/full";
  return RunCli(args, full);
}

TEST(CliOutput, OutputThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  const std::string manyRows = dir.File("many.dat");
  const std::string oneRow = dir.File("one.dat");
  ASSERT_TRUE(WriteDatFile(manyRows, DefaultDatCredits(), RowsOfSize(2000)).ok);
  ASSERT_TRUE(WriteDatFile(oneRow, DefaultDatCredits(), RowsOfSize(1)).ok);
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"a long list, lost while it is written", {"--import", manyRows, "--list"}},
      {"one row, lost in the last flush", {"--import", oneRow, "--list"}},
      {"the verification's lines", {"--import", oneRow, "--verify"}},
      {"the usage text", {}},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCliOnFullDevice(c.args);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "brannoc-cli: cannot write to standard output: No space left on device\n") << c.name;
  }
}

TEST(CliOutput, StepsAfterLostOutputDoNotRun) {
  TempDir dir;
  const std::string rows = dir.File("rows.dat");
  ASSERT_TRUE(WriteDatFile(rows, DefaultDatCredits(), RowsOfSize(3)).ok);
  const std::string target = dir.File("saved.dat");
  const CliRun run = RunCliOnFullDevice({"--import", rows, "--list", "--save", target});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"rows.dat"});
}

TEST(CliOutput, RunThatPrintsNothingSucceedsOnAFullDevice) {
  TempDir dir;
  const CliRun run = RunCliOnFullDevice({"--save", dir.File("saved.dat")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"saved.dat"});
}

}  // namespace
}  // namespace brannoc::testing
