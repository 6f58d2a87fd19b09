#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/audit/audit_test_support.h"

namespace brannoc::testing {
namespace {

class AuditCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "games");
    WriteFile(dir_ / "games/frog.p", ProgramImage("FROG"));
    WriteFile(dir_ / "games/Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
    WriteFile(dir_ / "zx.dat", LogiqxCatalogue({
                                   {"Frog", "Frog.p", ProgramImage("FROG")},
                                   {"Crush", "Crush.p", ProgramImage("CRUSH"), "", Sha1Of(ProgramImage("CRUSH"))},
                                   {"Lost", "Lost.p", ProgramImage("LOST")},
                               }));
  }
  std::vector<std::string> Scan() const { return {"--inside", "--scan", dir_ / "games"}; }
  std::vector<std::string> With(std::vector<std::string> steps) const {
    std::vector<std::string> args = Scan();
    args.insert(args.end(), steps.begin(), steps.end());
    return args;
  }
  TempDir dir_;
};

TEST_F(AuditCli, OneLinePerRomThenUnknownRowsThenASummary) {
  const CliRun run = RunCli(With({"--audit", dir_ / "zx.dat"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "have\tFrog\tFrog.p\tfrog.p",
                                "have\tCrush\tCrush.p\tDemo.t81 (CRUSH).p",
                                "missing\tLost\tLost.p",
                                "summary\t2\t1\t0",
                            }));
}

TEST_F(AuditCli, FixdatAndRebuildNeedAnAuditBefore) {
  for (const char* step : {"--save-fixdat", "--rebuild", "--audit-report", "--clean"}) {
    const CliRun run = RunCli(With({step, dir_ / "out", "--audit", dir_ / "zx.dat"}));
    EXPECT_EQ(run.status, 2) << step;
    EXPECT_EQ(run.out, "") << step;
    EXPECT_NE(run.err.find(std::string(step) + " needs an --audit before it"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(AuditCli, FixdatOnlyWhenSomethingIsMissing) {
  const CliRun run = RunCli(With({"--audit", dir_ / "zx.dat", "--save-fixdat", dir_ / "fix.xml"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "fix.xml"));

  WriteFile(dir_ / "all.dat", LogiqxCatalogue({{"Frog", "Frog.p", ProgramImage("FROG")}}));
  const CliRun none = RunCli(With({"--audit", dir_ / "all.dat", "--save-fixdat", dir_ / "none.xml"}));
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.err, "brannoc-cli: nothing of all.dat is missing: no fixdat written\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.xml"));
}

TEST_F(AuditCli, RebuildTwiceCopiesOnce) {
  const std::string out = dir_ / "out";
  const CliRun first = RunCli(With({"--audit", dir_ / "zx.dat", "--rebuild", out}));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> lines = Lines(first.out);
  ASSERT_EQ(lines.size(), 6U);
  EXPECT_EQ(lines[4], "copy\t" + dir_ / "games/frog.p" + "\t\t" + out + "/Frog.p");
  EXPECT_EQ(lines[5], "copy\t" + dir_ / "games/Demo.t81" + "\tprogram 1\t" + out + "/Crush.p");
  const CliRun second = RunCli(With({"--audit", dir_ / "zx.dat", "--rebuild", out}));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Lines(second.out)[4], "exists\t" + dir_ / "games/frog.p" + "\t\t" + out + "/Frog.p");
  EXPECT_EQ(Lines(second.out)[5], "exists\t" + dir_ / "games/Demo.t81" + "\tprogram 1\t" + out + "/Crush.p");
}

// The steps reach the rebuild into zips, the report and the moves: one run that does each.
TEST_F(AuditCli, ZipRebuildReportCleanAndUnclean) {
  WriteFile(dir_ / "games/stray.p", ProgramImage("STRAY"));
  const std::string zips = dir_ / "zips";
  const std::string moved = dir_ / "moved";
  const CliRun run = RunCli(With({"--audit", dir_ / "zx.dat", "--zip", "--rebuild", zips, "--audit-report",
                                  dir_ / "audit.csv", "--clean", moved}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 9U) << run.out;
  EXPECT_EQ(lines[3], "unknown\tstray.p");
  EXPECT_EQ(lines[5], "copy\t" + dir_ / "games/frog.p" + "\t\t" + zips + "/Frog.zip\tFrog.p");
  EXPECT_EQ(lines[6], "copy\t" + dir_ / "games/Demo.t81" + "\tprogram 1\t" + zips + "/Crush.zip\tCrush.p");
  EXPECT_EQ(lines[7], "left\t" + dir_ / "games/Demo.t81" + "\tit holds program 1, which the catalogue lists");
  EXPECT_EQ(lines[8], "moved\t" + dir_ / "games/stray.p" + "\t" + moved + "/stray.p");
  EXPECT_TRUE(std::filesystem::is_regular_file(zips + "/Frog.zip"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "games/stray.p"));
  const std::string csv = ReadTextFile(dir_ / "audit.csv");
  EXPECT_TRUE(csv.starts_with("status,game,ROM,size,CRC-32,MD5,SHA-1,DOS name,origin\r\nhave,Frog,Frog.p,")) << csv;

  const CliRun back = RunCli({"--unclean", moved});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(Lines(back.out), std::vector<std::string>{"moved\t" + moved + "/stray.p\t" + dir_ / "games/stray.p"});
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "games/stray.p"));
}

}  // namespace
}  // namespace brannoc::testing
