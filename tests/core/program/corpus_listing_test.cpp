// Real programs from the corpus, their screens and listings compared with the text that
// tests/tools/zx81_listing_expected.py, a separate script written from the ZX81 manual's
// tables, works out for them (kept in tests/data/listings, one file per program).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/program/basic_listing.h"
#include "core/program/screen.h"
#include "core/zx81/test_files.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {
namespace {

using testing::ReadTextFile;

struct CorpusProgram {
  const char* file;      // under the corpus folder
  const char* expected;  // under tests/data/listings
  bool collapsed;        // the saved display is a collapsed one
};

// Type-in BASIC with graphics in strings, a machine-code REM, 1K games with a collapsed
// screen drawn and a line that overruns the display file, a full-screen title page, a
// game of a hundred lines, numbers, and a program whose last line header is cut by D_FILE.
const std::vector<CorpusProgram> kPrograms = {
    {"tomwhite_zx81-not-only-30-programs/hangman.p", "hangman.txt", true},
    {"tomwhite_zx81-not-only-30-programs/machine_code_editor.p", "machine_code_editor.txt", true},
    {"AdrianPilko_ZX81-1K-Experiments/clock.p", "clock.txt", false},
    {"AdrianPilko_ZX81-1K-Experiments/tetris.p", "tetris.txt", true},
    {"stroebeljc_EightyOne/wrofkong.p", "wrofkong.txt", false},
    {"chernandezba_zesarux-extras/frogs_mikrogen.p", "frogs_mikrogen.txt", false},
    {"pauloscustodio_zx81-decompile/show_float.p", "show_float.txt", false},
    {"chernandezba_zesarux-extras/pzx81.p", "pzx81.txt", true},
    {"chernandezba_zesarux-extras/bipods.p", "bipods.txt", false},
};

TEST(CorpusListing, RealProgramsGiveTheIndependentlyWorkedOutText) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const CorpusProgram& program : kPrograms) {
    const std::string path = (corpus / program.file).string();
    std::string error;
    const auto image = ReadZX81ImageFile(path, &error);
    ASSERT_TRUE(image) << path << ": " << error;
    EXPECT_EQ(NotAZX81ImageReason(*image), "") << program.file;
    const ScreenReading screen = ReadScreen(*image);
    ASSERT_TRUE(screen.screen) << program.file << ": " << screen.noScreenReason;
    EXPECT_EQ(screen.screen->collapsed, program.collapsed) << program.file;
    const std::string text =
        ScreenText(screen, InverseVideo::kEscapeForm) + "\n" + ListingText(ListBasicProgram(*image));
    EXPECT_EQ(text, ReadTextFile(std::filesystem::path(BRANNOC_TEST_DATA_DIR) / "listings" / program.expected))
        << program.file;
  }
}

// Programs whose D_FILE cannot be used give neither a program nor a screen.
TEST(CorpusListing, UnusableDisplayFilesAreSaidSo) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* file : {"chernandezba_zesarux-extras/nucinv16.p", "AdrianPilko_ZX81-1K-Experiments/1K_Tetris.p",
                           "AdrianPilko_ZX81-1K-Experiments/minimal.p"}) {
    const auto image = ReadZX81ImageFile((corpus / file).string());
    ASSERT_TRUE(image) << file;
    EXPECT_NE(NotAZX81ImageReason(*image), "") << file;
    EXPECT_FALSE(ReadScreen(*image).screen) << file;
  }
  // D_FILE just past the end: a program, but no screen.
  const auto hero = ReadZX81ImageFile((corpus / "chernandezba_zesarux-extras/HERO.81").string());
  ASSERT_TRUE(hero);
  EXPECT_EQ(NotAZX81ImageReason(*hero), "");
  EXPECT_EQ(ReadScreen(*hero).noScreenReason, "the file ends where the display file would begin");
}

}  // namespace
}  // namespace brannoc
