#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"

namespace brannoc::testing {
namespace {

const std::string kSimple = std::string(BRANNOC_CORPUS_DIR) + "/ikjordan_picozx81/simple.p";

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  const std::string text = ReadTextFile(path);
  return {text.begin(), text.end()};
}

bool HaveRomAndCorpus() { return std::filesystem::exists(BRANNOC_ROM_PATH) && std::filesystem::exists(kSimple); }

// --run prints the screen the program shows when it has run, as --show prints a saved one,
// then how it ended; it stands alone and ends with status 0 whatever the outcome.
TEST(RunCli, RunPrintsTheRunningScreenAndTheOutcome) {
  if (!HaveRomAndCorpus()) GTEST_SKIP() << "needs the test ROM and the corpus";
  const CliRun run = RunCli({"--rom", BRANNOC_ROM_PATH, "--run", kSimple});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 25u) << run.out;
  EXPECT_EQ(lines[0], "THIS IS A 16K ZX81              ");
  EXPECT_EQ(lines[23], "9/15                            ");
  EXPECT_EQ(lines[24].substr(0, 22), "outcome\tstopped\t9\t15\t0");

  // A loader alone on its tape waits for the next program for ever: still running, and
  // the time asked for is what it ran.
  TempDir dir;
  std::vector<std::uint8_t> loader = ReadFile(kSimple);
  loader[120] = 0xEF;  // line 10's PRINT becomes LOAD ""
  loader[121] = 0x0B;
  loader[122] = 0x0B;
  WriteFile(dir / "parts.p81", P81File({{"LOADER", loader}}));
  const CliRun waiting = RunCli({"--rom", BRANNOC_ROM_PATH, "--run-seconds", "1.5", "--run", dir / "parts.p81"});
  ASSERT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_EQ(Lines(waiting.out).back(), "outcome\trunning\t\t\t1.50");
  // With the program it loads after it on the tape, the tape plays on.
  WriteFile(dir / "parts.p81", P81File({{"LOADER", loader}, {"SIMPLE", ReadFile(kSimple)}}));
  const CliRun played = RunCli({"--rom", BRANNOC_ROM_PATH, "--run", dir / "parts.p81"});
  EXPECT_EQ(Lines(played.out).back().substr(0, 22), "outcome\tstopped\t9\t15\t0");
}

TEST(RunCli, RunReportGivesALinePerRowWithAProgram) {
  if (!HaveRomAndCorpus()) GTEST_SKIP() << "needs the test ROM and the corpus";
  TempDir dir;
  std::filesystem::create_directories(dir / "games");
  std::filesystem::copy_file(kSimple, dir / "games/simple.p");
  std::vector<std::uint8_t> cut = ReadFile(kSimple);
  cut.resize(cut.size() - 40);
  WriteFile(dir / "games/cut.p", cut);
  WriteFile(dir / "games/tape.p81", P81File({{"SIMPLE", ReadFile(kSimple)}}));
  WriteFile(dir / "games/notes.txt", std::string_view("not a program"));
  const CliRun run =
      RunCli({"--rom", BRANNOC_ROM_PATH, "--run-seconds", "1", "--inside", "--scan", dir / "games", "--run-report"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = Lines(run.out);
  std::sort(lines.begin(), lines.end());
  // The tape's own row has no program of its own, nor has the text; the tape's program has
  // a row and a line. What the program needs comes last: its full display file puts its
  // E_LINE too near the end of 1 KiB; a cut program still says what its bytes need.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "cut.p\tload-error\t\t\t0.00\t2K\tno\tno");
  EXPECT_EQ(lines[1].rfind("simple.p\tstopped\t9\t15\t0.", 0), 0u) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("\t2K\tno\tno")) << lines[1];
  EXPECT_EQ(lines[2].rfind("tape.p81 (SIMPLE).p\tstopped\t9\t15\t0.", 0), 0u) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("\t2K\tno\tno")) << lines[2];
}

TEST(RunCli, RunReportEndsWithWhatTheProgramNeeds) {
  const std::string corpus = BRANNOC_CORPUS_DIR;
  if (!HaveRomAndCorpus()) GTEST_SKIP() << "needs the test ROM and the corpus";
  TempDir dir;
  std::filesystem::create_directories(dir / "games");
  // A hi-res driver in a REM, 16K; four lines of BASIC saved on a 1K machine.
  std::filesystem::copy_file(corpus + "/chernandezba_zesarux-extras/hrg-driver-16k.p", dir / "games/hrg.p");
  std::filesystem::copy_file(corpus + "/ikjordan_picozx81/1K/simple.p", dir / "games/small.p");
  const CliRun run = RunCli({"--rom", BRANNOC_ROM_PATH, "--run-seconds", "3", "--scan", dir / "games", "--run-report"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("hrg.p\trunning\t") && lines[0].ends_with("\t16K\tyes\tyes")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("small.p\tstopped\t") && lines[1].ends_with("\t1K\tno\tno")) << lines[1];
}

TEST(RunCli, RomIsCheckedAndItsAbsenceSaysHowToGiveOne) {
  TempDir dir;
  WriteFile(dir / "junk.rom", std::vector<std::uint8_t>(8192, 0x55));
  const CliRun junk = RunCli({"--rom", dir / "junk.rom", "--run", kSimple});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.err.find("ZX81 ROM: " + (dir / "junk.rom") + ": 8192 bytes of CRC-32 "), std::string::npos) << junk.err;
  EXPECT_NE(junk.err.find("which is no ZX81 ROM"), std::string::npos) << junk.err;

  // No ROM given, none remembered, none where this user's emulators keep theirs.
  CliSetting nowhere;
  nowhere.environment = {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache")};
  const CliRun none = RunCli({"--run", kSimple}, nowhere);
  if (none.status == 0) GTEST_SKIP() << "this machine has a ZX81 ROM installed where emulators keep theirs";
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("ZX81 ROM: Running a program needs a ZX81 ROM", 0), 0u) << none.err;

  for (const char* seconds : {"0", "-1", "ten", "3601"}) {
    const CliRun wrong = RunCli({"--run-seconds", seconds});
    EXPECT_EQ(wrong.status, 1) << seconds;
    EXPECT_NE(wrong.err.find("Run seconds: "), std::string::npos) << seconds;
  }
}

}  // namespace
}  // namespace brannoc::testing
