// Programs run on the real ROM: what they show and how they end, held as checked by eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/machine/program_run.h"
#include "core/program/screen.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom_ = ReadBytes(BRANNOC_ROM_PATH);
    if (rom_.size() != kZX81RomSize) GTEST_SKIP() << "no ZX81 ROM at " << BRANNOC_ROM_PATH;
  }

  // A corpus file, or a skip when the corpus is absent.
  std::vector<std::uint8_t> Corpus(const std::string& name) {
    std::vector<std::uint8_t> bytes = ReadBytes(std::string(BRANNOC_CORPUS_DIR) + "/" + name);
    if (bytes.empty()) ADD_FAILURE() << "corpus file missing: " << name;
    return bytes;
  }

  ProgramRun Run(std::vector<DeckProgram> tape, double seconds = 3) {
    RunSettings settings;
    settings.seconds = seconds;
    return RunProgram(rom_, std::move(tape), 0, settings);
  }

  // The screen drawn from the ROM's own character patterns: what the display hardware
  // makes of a normal display file.
  MachinePicture Drawn(const ZX81Screen& screen) const {
    MachinePicture pixels(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const std::uint8_t code = screen.At(row, column);
        for (int y = 0; y < 8; ++y) {
          std::uint8_t bits = rom_[0x1E00 + (code & 0x3F) * 8 + y];
          if ((code & 0x80) != 0) bits = static_cast<std::uint8_t>(~bits);
          for (int x = 0; x < 8; ++x) {
            pixels[static_cast<std::size_t>((row * 8 + y) * kPictureWidth + column * 8 + x)] = (bits >> (7 - x)) & 1;
          }
        }
      }
    }
    return pixels;
  }

  static std::size_t Ink(const MachinePicture& picture) {
    return static_cast<std::size_t>(std::count(picture.begin(), picture.end(), 1));
  }

  std::vector<std::uint8_t> rom_;
};

TEST_F(ProgramRunTest, ProgramThatStartsItselfPrintsAndStopsWithTheReport) {
  // 10 PRINT "THIS IS A 16K ZX81" / 15 STOP / 20 SAVE "SIMPLE" / 30 GOTO 10, saved by its
  // line 20: it goes on at 30 after the load, and its saved screen is blank.
  const std::vector<std::uint8_t> simple = Corpus("ikjordan_picozx81/simple.p");
  const ScreenReading saved = ReadScreen(simple);
  ASSERT_TRUE(saved.screen);
  ASSERT_TRUE(std::all_of(saved.screen->codes.begin(), saved.screen->codes.end(), [](std::uint8_t c) { return c == 0; }));

  const ProgramRun run = Run({{{}, simple}});
  EXPECT_EQ(run.outcome.kind, RunKind::kStopped);
  EXPECT_EQ(run.outcome.reportCode, "9");
  EXPECT_EQ(run.outcome.line, "15");
  EXPECT_LT(run.outcome.seconds, 0.5);
  EXPECT_EQ(RunOutcomeText(run.outcome).substr(0, 34), "Stopped with the report 9/15 after");
  ASSERT_TRUE(run.screen.screen);
  EXPECT_EQ(ScreenRowText(*run.screen.screen, 0, InverseVideo::kEscapeForm), "THIS IS A 16K ZX81              ");
  EXPECT_EQ(ScreenRowText(*run.screen.screen, 23, InverseVideo::kEscapeForm), "9/15                            ");
  // The picture is the display file as the hardware draws it, pixel for pixel in place.
  EXPECT_EQ(run.picture, Drawn(*run.screen.screen));
}

TEST_F(ProgramRunTest, ProgramSavedAsACommandGetsRunTyped) {
  // Saved with SAVE typed as a command: the load ends with 0/0 and RUN is typed; the
  // program draws a chess board and ends with 0/10.
  const ProgramRun run = Run({{{}, Corpus("AdrianPilko_ZX81-1K-Experiments/chessBoard.p")}});
  EXPECT_EQ(run.outcome.kind, RunKind::kStopped);
  EXPECT_EQ(run.outcome.reportCode, "0");
  EXPECT_EQ(run.outcome.line, "10");
  ASSERT_TRUE(run.screen.screen);
  EXPECT_EQ(run.picture, Drawn(*run.screen.screen));
  EXPECT_GT(Ink(run.picture), 3000u);
}

TEST_F(ProgramRunTest, RunsOnEveryRamSizeThatHoldsTheProgram) {
  // A program of a 1 KiB machine loads and runs on one, and on the larger ones alike.
  const std::vector<std::uint8_t> chess = Corpus("AdrianPilko_ZX81-1K-Experiments/chessBoard.p");
  for (const int kib : {1, 2, 16, 32}) {
    RunSettings settings;
    settings.seconds = 2;
    settings.ramKiB = kib;
    const ProgramRun run = RunProgram(rom_, {{{}, chess}}, 0, settings);
    EXPECT_EQ(run.outcome.kind, RunKind::kStopped) << kib << " KiB";
    EXPECT_EQ(run.outcome.line, "10") << kib << " KiB";
  }
}

TEST_F(ProgramRunTest, RunningProgramShowsWhatItDrawsAfterTheTimeGiven) {
  // A clock that counts seconds: after five it shows 00:05 and still runs.
  const ProgramRun run = Run({{{}, Corpus("AdrianPilko_ZX81-1K-Experiments/clock.p")}}, 5);
  EXPECT_EQ(run.outcome.kind, RunKind::kRunning);
  EXPECT_EQ(run.outcome.seconds, 5);
  EXPECT_EQ(RunOutcomeFields(run.outcome), (std::vector<std::string>{"running", "", "", "5.00"}));
  ASSERT_TRUE(run.screen.screen);
  EXPECT_EQ(ScreenRowText(*run.screen.screen, 11, InverseVideo::kEscapeForm), "      TIME=    00:05            ");
}

TEST_F(ProgramRunTest, PseudoHiResPictureComesFromTheProgramsOwnDisplayRoutine) {
  // Rocket Man's title: lines drawn by its own routine, each resetting the line counter,
  // white on black. Its display file is no screen the ROM would show.
  const std::vector<std::uint8_t> game = Corpus("chernandezba_zesarux-extras/ROCKET.P");
  const ProgramRun run = Run({{{}, game}}, 6);
  EXPECT_EQ(run.outcome.kind, RunKind::kRunning);
  const double ink = static_cast<double>(Ink(run.picture)) / static_cast<double>(run.picture.size());
  EXPECT_GT(ink, 0.6);
  EXPECT_LT(ink, 0.97);
  // Not one column stripe of the wrong character rows: the rows of the picture differ.
  std::size_t differentRows = 0;
  for (int y = 1; y < kPictureHeight; ++y) {
    differentRows += !std::equal(run.picture.begin() + (y - 1) * kPictureWidth, run.picture.begin() + y * kPictureWidth,
                                 run.picture.begin() + y * kPictureWidth);
  }
  EXPECT_GT(differentRows, 60u);
}

TEST(NotLoadable, TakesWhatTheRomLoadsAndNothingElse) {
  std::vector<std::uint8_t> program(300, 0);
  const auto withELine = [&](std::size_t eLine, std::size_t size) {
    std::vector<std::uint8_t> bytes = program;
    bytes.resize(size);
    bytes[11] = static_cast<std::uint8_t>(eLine & 0xFF);
    bytes[12] = static_cast<std::uint8_t>(eLine >> 8);
    return bytes;
  };
  const std::string text = "A text file is no program at all, however long it is.";
  const struct {
    std::vector<std::uint8_t> bytes;
    bool loads;
  } cases[] = {
      {withELine(0x4009 + 300, 300), true},
      {withELine(0x4009 + 299, 300), true},   // a byte past E_LINE, as many .P files have
      {withELine(0x4009 + 40, 300), true},    // a small program of a 1 KiB machine
      {withELine(0x4009 + 301, 300), false},  // cut short
      {withELine(0x4009 + 5, 300), false},
      {withELine(0x4009 + 100, 2000), false},  // runs on far past E_LINE
      {std::vector<std::uint8_t>(text.begin(), text.end()), false},
      {{1, 2, 3}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NotLoadableReason(c.bytes).empty(), c.loads) << NotLoadableReason(c.bytes);
}

TEST_F(ProgramRunTest, ProgramCutShortIsALoadError) {
  std::vector<std::uint8_t> simple = Corpus("ikjordan_picozx81/simple.p");
  simple.resize(simple.size() - 40);
  const ProgramRun run = Run({{{}, simple}});
  EXPECT_EQ(run.outcome.kind, RunKind::kLoadError);
  EXPECT_EQ(run.outcome.seconds, 0);
  EXPECT_EQ(RunKindText(run.outcome.kind), "load-error");
}

TEST_F(ProgramRunTest, LaterLoadReadsTheProgramsThatFollowOnTheTape) {
  // A loader: the simple program with its line 10 made LOAD "" (a LOAD never returns to
  // the line). After it on the tape, the simple program itself: LOAD "" takes it, it
  // starts itself, prints and stops.
  const std::vector<std::uint8_t> simple = Corpus("ikjordan_picozx81/simple.p");
  std::vector<std::uint8_t> loader = simple;
  const std::size_t statement = 116 + 4;  // line 10's statement, after its number and length
  ASSERT_EQ(loader[statement], 0xF5);     // PRINT
  loader[statement] = 0xEF;               // LOAD
  loader[statement + 1] = 0x0B;           // "
  loader[statement + 2] = 0x0B;           // "
  const ProgramRun run = Run({{testing::TapeName("LOADER"), loader}, {testing::TapeName("SIMPLE"), simple}});
  EXPECT_EQ(run.outcome.kind, RunKind::kStopped);
  EXPECT_EQ(run.outcome.line, "15");
  ASSERT_TRUE(run.screen.screen);
  EXPECT_EQ(ScreenRowText(*run.screen.screen, 0, InverseVideo::kEscapeForm), "THIS IS A 16K ZX81              ");

  // Alone on its tape, the loader waits for a tape that never plays.
  const ProgramRun alone = Run({{testing::TapeName("LOADER"), loader}});
  EXPECT_EQ(alone.outcome.kind, RunKind::kRunning);
}

TEST_F(ProgramRunTest, TitleScreenIsTheFirstPictureThatStaysASecond) {
  // The simple program made to print its line every two seconds: its STOP made SLOW, its
  // SAVE "SIMPLE" made PAUSE 99 (a ZX81 number: the digits, then 0x7E and the five bytes
  // of 99). It starts at line 30, GOTO 10, and prints its first line at once.
  std::vector<std::uint8_t> slow = Corpus("ikjordan_picozx81/simple.p");
  ASSERT_EQ(slow[146], 0xE3);  // line 15: STOP
  slow[146] = 0xE4;            // SLOW
  const std::vector<std::uint8_t> pause = {0xF2, 0x25, 0x25, 0x7E, 0x87, 0x46, 0x00, 0x00, 0x00};
  ASSERT_EQ(slow[152], 0xF8);  // line 20: SAVE, nine bytes before its NEWLINE
  std::copy(pause.begin(), pause.end(), slow.begin() + 152);
  const ProgramRun run = Run({{{}, slow}}, 4.5);
  ASSERT_TRUE(run.screen.screen);
  EXPECT_EQ(ScreenRowText(*run.screen.screen, 2, InverseVideo::kEscapeForm), "THIS IS A 16K ZX81              ");
  // The title is the first line alone, which stayed its two seconds.
  ZX81Screen first = *run.screen.screen;
  std::fill(first.codes.begin() + kScreenColumns, first.codes.end(), 0);
  EXPECT_EQ(run.titlePicture, Drawn(first));
  EXPECT_NE(run.titlePicture, run.picture);
  EXPECT_LT(run.titleSeconds, 0.2);

  // A clock that changes its picture every second never shows one a whole second: the
  // title is its last picture, from when it came.
  const ProgramRun clock = Run({{{}, Corpus("AdrianPilko_ZX81-1K-Experiments/clock.p")}}, 4);
  EXPECT_EQ(clock.titlePicture, clock.picture);
  EXPECT_GT(clock.titleSeconds, 3.0);
  EXPECT_LT(clock.titleSeconds, 4.0);
}

TEST_F(ProgramRunTest, HiResIsAPictureWhosePixelsComeFromRam) {
  // wrx1k1 points I into RAM for pixels of its own, a small round figure (on a 2 KiB
  // machine, as it was made for a small one); Rocket Man draws its own lines but takes the ROM's characters; the
  // chess board is the ROM's display.
  const struct {
    const char* file;
    int ramKiB;
    bool hiRes;
  } cases[] = {
      {"chernandezba_zesarux-extras/wrx1k1.p", 2, true},
      {"chernandezba_zesarux-extras/ROCKET.P", 16, false},
      {"AdrianPilko_ZX81-1K-Experiments/chessBoard.p", 16, false},
  };
  for (const auto& c : cases) {
    RunSettings settings;
    settings.seconds = 3;
    settings.ramKiB = c.ramKiB;
    const ProgramRun run = RunProgram(rom_, {{{}, Corpus(c.file)}}, 0, settings);
    EXPECT_EQ(run.hiRes, c.hiRes) << c.file;
    EXPECT_GT(Ink(run.picture), 0u) << c.file;
  }
}

TEST_F(ProgramRunTest, SameRunGivesTheSameResult) {
  const std::vector<std::uint8_t> clock = Corpus("AdrianPilko_ZX81-1K-Experiments/clock.p");
  const ProgramRun first = Run({{{}, clock}}, 2);
  const ProgramRun second = Run({{{}, clock}}, 2);
  EXPECT_EQ(first.outcome, second.outcome);
  EXPECT_EQ(first.picture, second.picture);
}

}  // namespace
}  // namespace brannoc
