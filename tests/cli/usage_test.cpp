#include <gtest/gtest.h>

#include "cli/run_cli.h"

namespace brannoc::testing {
namespace {

TEST(CliUsage, NoArgumentsPrintsUsageAndSucceeds) {
  const CliRun run = RunCli({});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: brannoc-cli STEP..."), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(CliUsage, WrongUsageExitsWithTwoAndRunsNothing) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {{{"--bogus"}}, {{"--list", "--scan"}}, {{"--list", "extra"}}};
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 2) << c.args.front();
    EXPECT_EQ(run.out, "") << c.args.front();
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << c.args.front();
  }
}

}  // namespace
}  // namespace brannoc::testing
