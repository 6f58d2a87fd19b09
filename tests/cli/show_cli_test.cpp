#include <gtest/gtest.h>

#include <filesystem>

#include "cli/run_cli.h"
#include "core/zx81/test_files.h"
#include "core/zx81/zx81_image_builder.h"

namespace brannoc::testing {
namespace {

TEST(CliShow, PrintsTheScreenThenTheListing) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const CliRun run = RunCli({"--show", (corpus / "stroebeljc_EightyOne/wrofkong.p").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ReadTextFile(std::filesystem::path(BRANNOC_TEST_DATA_DIR) / "listings/wrofkong.txt"));
}

TEST(CliShow, BuiltImageWithACollapsedScreen) {
  TempDir dir;
  PImage image;
  image.lines = {{10, Concat({{0xF5, kZxQuote}, Zx("HI"), {kZxQuote}})}, {20, {kZxRun}}};
  image.display = CollapsedDisplay({Zx("HI"), {0xA6, 0x05}});
  WriteFile(dir / "hi.p", image.Build());
  const CliRun run = RunCli({"--show", dir / "hi.p"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = "HI" + std::string(30, ' ') + "\n%A▌" + std::string(30, ' ') + "\n";
  for (int row = 2; row < 24; ++row) expected += std::string(32, ' ') + "\n";
  expected += "\n  10 PRINT \"HI\"\n  20 RUN \n";
  EXPECT_EQ(run.out, expected);
}

// --markup changes the listing of later --show steps only; the screen and the empty line
// before the listing stay.
TEST(CliShow, MarkupSetsTheListingOfLaterShows) {
  TempDir dir;
  PImage image;
  image.lines = {{10, Concat({{0xF5, kZxQuote, 0x0C, 0xC0, 0xA6, kZxQuote}})}};
  image.display = CollapsedDisplay({{0x0C}});
  WriteFile(dir / "pound.p", image.Build());
  std::string screen = "£" + std::string(31, ' ') + "\n";
  for (int row = 1; row < 24; ++row) screen += std::string(32, ' ') + "\n";
  screen += "\n";
  const std::string file = dir / "pound.p";
  const CliRun run = RunCli({"--show", file, "--markup", "zxtext2p", "--show", file, "--markup", "zmakebas", "--show",
                             file, "--markup", "screen", "--show", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, screen + "  10 PRINT \"£\"\"%A\"\n" + screen + "  10 PRINT \"#\\\"%A\"\n" + screen +
                         "  10 PRINT \"\\\\`a\"\n" + screen + "  10 PRINT \"£\"\"%A\"\n");

  const CliRun unknown = RunCli({"--markup", "p2txt", "--show", file});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Unknown markup: p2txt\n");
  EXPECT_EQ(RunCli({"--show", file, "--markup"}).status, 2);
}

TEST(CliShow, FileThatCannotBeShownFailsWithStatusOne) {
  TempDir dir;
  std::vector<std::uint8_t> pastEnd = PImage{}.Build();
  PImage::PutWord(pastEnd, 3, 0x1234);
  WriteFile(dir / "text.p", std::string_view("10 PRINT \"HELLO\"\n"));
  WriteFile(dir / "empty.p", std::string_view(""));
  WriteFile(dir / "dfile.p", pastEnd);
  const struct {
    std::string file;
    std::string err;
  } cases[] = {
      {dir / "text.p", "Not a ZX81 program: " + (dir / "text.p") + " is not a ZX81 memory image: the file is shorter than the system variables.\n"},
      {dir / "empty.p", "Not a ZX81 program: " + (dir / "empty.p") + ": the file is empty.\n"},
      {dir / "dfile.p", "Not a ZX81 program: " + (dir / "dfile.p") +
                            " is not a ZX81 memory image: its D_FILE (0x1234) does not point between the program's start and the file's end.\n"},
      {dir / "missing.p", "File error: " + (dir / "missing.p") + " cannot be read: No such file or directory.\n"},
      {dir / "text.p/x.p", "File error: " + (dir / "text.p/x.p") + " cannot be read: Not a directory.\n"},
      {dir.Path(), "Not a ZX81 program: " + dir.Path() + ": not a regular file.\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"--show", c.file, "--list"});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
    EXPECT_EQ(run.err, c.err) << c.file;
  }
}

}  // namespace
}  // namespace brannoc::testing
