#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"

namespace brannoc::testing {
namespace {

// The export through brannoc-cli: the site is written where asked, and a place that cannot
// hold it fails the run with the reason.
TEST(WebCli, SaveHtmlWritesTheSiteOrSaysWhyNot) {
  TempDir dir;
  std::filesystem::create_directories(dir / "games");
  WriteFile(dir / "games/frog.p", ProgramImage("FROG"));
  WriteFile(dir / "games/Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
  const CliRun run = RunCli({"--inside", "--scan", dir / "games", "--save-html", dir / "site"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Without a ZX81 ROM the site has the saved screens alone, and a warning says how to give one.
  EXPECT_TRUE(run.err.empty() || run.err.rfind("warning: no running screens: ", 0) == 0) << run.err;
  const std::string index = ReadTextFile(dir / "site/index.html");
  for (const char* name : {"Demo.t81", "Demo.t81 (CRUSH).p", "frog.p"}) {
    EXPECT_NE(index.find(std::string(">") + name + "</a></h2>"), std::string::npos) << name;
  }
  for (const char* page : {"site/programs/00001.html", "site/programs/00003.html", "site/style.css"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / page)) << page;
  }
  // The tape's own row says why it has no screen: its program has an entry of its own.
  EXPECT_NE(ReadTextFile(dir / "site/programs/00001.html").find("No listing: a tape or an archive: its programs are rows of their own."),
            std::string::npos);
  // A program tells what it needs; the tape's own row, which is none, does not.
  EXPECT_EQ(ReadTextFile(dir / "site/programs/00001.html").find("Needs:"), std::string::npos);
  EXPECT_NE(ReadTextFile(dir / "site/programs/00003.html").find("<p class=\"needs\">Needs: 1K"), std::string::npos);

  // A write that fails half-way (the disk full: here the file-size limit) leaves the site
  // that was there whole.
  const std::string before = ReadTextFile(dir / "site/index.html");
  CliSetting small;
  small.fileSizeLimitKiB = 2;
  const CliRun full = RunCli({"--inside", "--scan", dir / "games", "--scan", dir / "games", "--save-html", dir / "site"}, small);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Disk error: "), std::string::npos) << full.err;
  EXPECT_EQ(ReadTextFile(dir / "site/index.html"), before);
  EXPECT_TRUE(std::filesystem::exists(dir / "site/programs/00003.html"));
  for (const auto& entry : std::filesystem::directory_iterator(dir / "site")) {
    EXPECT_NE(entry.path().filename().string().rfind(".brannoc-export-", 0), 0u) << entry.path();
  }

  WriteFile(dir / "file", std::string_view("not a folder"));
  const CliRun refused = RunCli({"--scan", dir / "games", "--save-html", dir / "file"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Disk error: " + (dir / "file") + ": not a folder"), std::string::npos) << refused.err;
}

// With a ROM, each program's page shows the screen it was saved with and the one it shows
// when it runs, with how the run ended; the index shows the running one.
TEST(WebCli, PagesShowTheRunningScreenBesideTheSavedOne) {
  const std::string simple = std::string(BRANNOC_CORPUS_DIR) + "/ikjordan_picozx81/simple.p";
  if (!std::filesystem::exists(BRANNOC_ROM_PATH) || !std::filesystem::exists(simple)) {
    GTEST_SKIP() << "needs the test ROM and the corpus";
  }
  TempDir dir;
  std::filesystem::create_directories(dir / "games");
  std::filesystem::copy_file(simple, dir / "games/simple.p");
  const CliRun run = RunCli({"--rom", BRANNOC_ROM_PATH, "--run-seconds", "2", "--scan", dir / "games", "--save-html",
                             dir / "site"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string page = ReadTextFile(dir / "site/programs/00001.html");
  EXPECT_NE(page.find("<figcaption>Saved screen</figcaption>"), std::string::npos) << page;
  EXPECT_NE(page.find("<figcaption>Running screen: Stopped with the report 9/15 after"), std::string::npos) << page;
  // Its full display file puts E_LINE too near the end of 1 KiB; BASIC alone, no hi-res.
  EXPECT_NE(page.find("<p class=\"needs\">Needs: 2K</p>"), std::string::npos) << page;
  // Two screens: the blank saved one and the running one, each its own PNG.
  std::size_t screens = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir / "site/screens")) screens += file.path().filename() != "none.png";
  EXPECT_EQ(screens, 2u);
  EXPECT_NE(ReadTextFile(dir / "site/index.html").find("alt=\"Running screen of simple.p\""), std::string::npos);
}

}  // namespace
}  // namespace brannoc::testing
