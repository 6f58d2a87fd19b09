#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/audit/audit_test_support.h"

namespace brannoc::testing {
namespace {

class StepWarningsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "games/more");
    WriteFile(dir_ / "games/frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "games/more/toad.p", ProgramImage("TOAD"));
  }
  TempDir dir_;
};

// A setting for later steps with none of them after it changes nothing: each such step is
// warned of, and the run goes on as without it.
TEST_F(StepWarningsCli, ASettingNoLaterStepTakesIsWarnedOf) {
  const std::string games = dir_ / "games";
  const std::string site = dir_ / "site";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--scan", games, "--recursive", "--inside", "--hashes", "--filter", "p", "--list"},
       "brannoc-cli: --recursive after the last --scan has no effect\n"
       "brannoc-cli: --inside after the last --scan has no effect\n"
       "brannoc-cli: --hashes after the last --scan has no effect\n"
       "brannoc-cli: --filter after the last --scan has no effect\n"},
      {{"--scan", games, "--inside", "--inside", "--list"},
       "brannoc-cli: --inside after the last --scan has no effect\n"
       "brannoc-cli: --inside after the last --scan has no effect\n"},
      {{"--recursive", "--list"}, "brannoc-cli: --recursive with no --scan after it has no effect\n"},
      {{"--scan", games, "--no-cache", "--list"},
       "brannoc-cli: --no-cache after the last --scan, --run, --run-report, --save-html or --save-thumbnails "
       "has no effect\n"},
      {{"--recursive", "--scan", games, "--hashes", "--scan", games, "--list"}, ""},
      {{"--no-cache", "--no-cache", "--scan", games, "--list"}, ""},
      {{"--scan", games, "--no-cache", "--save-html", site}, ""},
  };
  const std::string once = RunCli({"--no-cache", "--scan", games, "--list"}).out;
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 0) << line;
    // Other warnings (a site's programs not run without a ROM) are not these.
    std::string noEffect;
    for (const std::string& line : Lines(run.err)) {
      if (line.ends_with(" has no effect")) noEffect += line + "\n";
    }
    EXPECT_EQ(noEffect, c.err) << line;
    if (c.args.front() == "--scan" && c.args.back() == "--list") {
      EXPECT_EQ(run.out, once) << line;
    }
  }
}

// A catalogue and its Logiqx twin in one folder: every ROM is had once, and the twin is
// named on standard error with the count it repeats.
TEST_F(StepWarningsCli, ACatalogueTwinCountsEachRomOnce) {
  std::filesystem::create_directories(dir_ / "catalogue");
  const CliRun run = RunCli({"--no-cache", "--recursive", "--scan", dir_ / "games", "--save", dir_ / "catalogue/zx81.dat",
                             "--save-xml", dir_ / "catalogue/zx81.xml", "--audit", dir_ / "catalogue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "warning: zx81.xml: 2 ROMs given again by an earlier catalogue file: counted once\n");
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"have\tFROG\tfrog.p\tfrog.p", "have\tTOAD\ttoad.p\ttoad.p",
                                                      "summary\t2\t0\t0"}));
}

}  // namespace
}  // namespace brannoc::testing
