#include "core/program/listing_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

using testing::BasicLine;
using testing::Concat;
using testing::PImage;
using testing::Zx;
using testing::ZxNumber;

struct MarkupCase {
  const char* name;
  std::vector<BasicLine> lines;
  std::string screen;
  std::string zxText2P;
  std::string zmakebas;
};

// Each class of byte that plain text cannot hold as it is, in every markup. The converter
// columns are what ZXText2P 1.0 and zmakebas -p read back into the same bytes; where
// ZXText2P has no way to type a byte, the form it refuses (!) or the word it types back as
// letters.
const std::vector<MarkupCase>& MarkupCases() {
  static const std::vector<MarkupCase> cases = {
      {"the pound and its inverse in a string",
       {{10, {0xF5, 0x0B, 0x0C, 0x8C, 0x0B}}},
       "  10 PRINT \"£%£\"\n",
       "  10 PRINT \"#%#\"\n",
       "  10 PRINT \"\\\\\\@\"\n"},
      {"a pound that ends the line, where zmakebas's \\\\ would join the next line",
       {{10, Concat({{0xEA}, Zx("A"), {0x0C}})}, {20, {0xE3}}},
       "  10 REM A£\n  20 STOP \n",
       "  10 REM A#\n  20 STOP \n",
       "  10 REM A\\{12}\n  20 STOP \n"},
      {"the quote image inside a string",
       {{10, Concat({{0xF5, 0x0B}, Zx("A"), {0xC0}, Zx("B"), {0x0B}})}},
       "  10 PRINT \"A\"\"B\"\n",
       "  10 PRINT \"A\\\"B\"\n",
       "  10 PRINT \"A`B\"\n"},
      {"inverse letters, digits and signs; \\: and \\. only where no drawing character follows",
       {{10, Concat({{0xF5, 0x0B, 0xA6, 0xBF, 0x9C, 0x8B, 0x8E}, Zx("A"), {0x9B, 0x00, 0x8E, 0x0B}})}},
       "  10 PRINT \"%A%Z%0%\"%:A%. %:\"\n",
       "  10 PRINT \"%A%Z%0%\"%:A%. %:\"\n",
       "  10 PRINT \"az\\0\\{139}\\:A\\{155} \\:\"\n"},
      {"the block graphics and grey chequers, plain and inverse",
       {{10, Concat({{0xF5, 0x0B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x80, 0x81, 0x82, 0x83,
                      0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x0B}})}},
       "  10 PRINT \"\\' \\ '\\''\\. \\: \\.'\\:'\\##\\,,\\~~\\::\\.:\\:.\\..\\':\\ :\\'.\\ .\\@@\\;;\\!!\"\n",
       "  10 PRINT \"\\' \\ '\\''\\. \\: \\.'\\:'\\##\\,,\\~~\\::\\.:\\:.\\..\\':\\ :\\'.\\ .\\@@\\;;\\!!\"\n",
       "  10 PRINT \"\\' \\ '\\''\\. \\: \\.'\\:'\\!:\\!.\\!'\\::\\.:\\:.\\..\\':\\ :\\'.\\ .\\|:\\|.\\|'\"\n"},
      {"machine code in a REM: bytes that are no character, tokens, graphics, inverse",
       {{1, {0xEA, 0x7E, 0x76, 0x3E, 0xC9, 0x01, 0x8B, 0x43, 0xC3, 0x80, 0x7F, 0x00, 0x00, 0xF5}}},
       "   1 REM \\{0x7E}\\{0x76}YTAN \\' %\"\\{0x43}\\{0xC3}\\::\\{0x7F}   PRINT \n",
       "   1 REM !{0x7E}!{0x76}YTAN !{0x01}!{0x8B}!{0x43}!{0xC3}!{0x80}!{0x7F}   PRINT \n",
       "   1 REM \\{126}\\{118}Y\\{201}\\' \\{139}\\{67}\\{195}\\::\\{127}  \\{245}\n"},
      {"a keyword inside a string",
       {{10, Concat({{0xFA, 0x41, 0x14, 0x0B, 0xE3, 0x0B, 0xDE, 0xE3}})}},
       "  10 IF INKEY$=\" STOP \" THEN STOP \n",
       "  10 IF INKEY$=\" STOP \" THEN STOP \n",
       "  10 IF INKEY$=\"\\{227}\" THEN STOP \n"},
      {"bytes that are no character outside a REM",
       {{10, Concat({{0xF5}, Zx("A"), {0x43, 0x76}, Zx("B")})}},
       "  10 PRINT A\\{0x43}\\{0x76}B\n",
       "  10 PRINT A!{0x43}!{0x76}B\n",
       "  10 PRINT A\\{67}\\{118}B\n"},
      {"line numbers and numbers without their hidden form",
       {{0, {0xE3}},
        {10, Concat({{0xF5}, ZxNumber("10", {0x84, 0x20, 0x00, 0x00, 0x00})})},
        {9999, Concat({{0xEC}, ZxNumber("20", {0x76, 0xF5, 0x0B, 0x7E, 0x76})})},
        {16383, {0xF7}}},
       "   0 STOP \n  10 PRINT 10\n9999 GOTO 20\n16383 RUN \n",
       "   0 STOP \n  10 PRINT 10\n9999 GOTO 20\n16383 RUN \n",
       "   0 STOP \n  10 PRINT 10\n9999 GOTO 20\n16383 RUN \n"},
      {"EXP, which zmakebas reads as DEF FN",
       {{10, Concat({{0xF1}, Zx("A="), {0xCE}, Zx("B")})}},
       "  10 LET A=EXP B\n",
       "  10 LET A=EXP B\n",
       "  10 LET A=\\{206} B\n"},
      {"a keyword touching a letter, and a space typed outside a string",
       {{10, Concat({{0xF1}, Zx("A=B"), {0x42}, Zx("C")})}, {20, Concat({{0xF5}, Zx("A ;B")})}},
       "  10 LET A=BPIC\n  20 PRINT A ;B\n",
       "  10 LET A=BPIC\n  20 PRINT A ;B\n",
       "  10 LET A=B\\{66}C\n  20 PRINT A\\{0};B\n"},
      {"letters typed one by one that make a keyword, and ** between letters",
       {{10, Concat({{0xF1}, Zx("CLS1=2"), {0xD8}, Zx("I")})}, {20, Concat({{0xF5, 0xD4}, Zx("GO"), {0xDF}, Zx("X")})}},
       "  10 LET CLS1=2**I\n  20 PRINT USR GO TO X\n",
       "  10 LET CLS1=2**I\n  20 PRINT USR GO TO X\n",
       "  10 LET \\{40}LS1=2\\{216}I\n  20 PRINT USR \\{44}O TO X\n"},
      {"a number's hidden form inside a string, which zmakebas would not make there",
       {{10, Concat({{0xF5, 0x0B}, Zx("A"), {0x7E, 0x01, 0x02, 0x03, 0x04, 0x05}, Zx("B"), {0x0B}})}},
       "  10 PRINT \"AB\"\n",
       "  10 PRINT \"AB\"\n",
       "  10 PRINT \"A\\{126}\\{1}\\{2}\\{3}\\{4}\\{5}B\"\n"},
  };
  return cases;
}

TEST(ListingMarkup, WritesEachByteAsItsConverterReadsItBack) {
  for (const MarkupCase& c : MarkupCases()) {
    PImage image;
    image.lines = c.lines;
    const BasicListing listing = ListBasicProgram(image.Build());
    EXPECT_EQ(ListingText(listing, ListingMarkup::kScreen), c.screen) << c.name;
    EXPECT_EQ(ListingText(listing), c.screen) << c.name;
    EXPECT_EQ(ListingText(listing, ListingMarkup::kZxText2P), c.zxText2P) << c.name;
    EXPECT_EQ(ListingText(listing, ListingMarkup::kZmakebas), c.zmakebas) << c.name;
  }
}

// The note that ends a listing cut short is a comment line in every markup.
TEST(ListingMarkup, TheNoteIsACommentLine) {
  PImage image;
  image.lines = {{10, {0xE3}}, {20, Zx("ABC"), 200}};
  const BasicListing listing = ListBasicProgram(image.Build());
  for (const ListingMarkup markup : kListingMarkups) {
    EXPECT_EQ(ListingText(listing, markup), "  10 STOP \n# The listing ends at line 20: its length runs past D_FILE.\n")
        << ListingMarkupName(markup);
  }
}

TEST(ListingMarkup, NamesAndBack) {
  EXPECT_EQ(ListingMarkupByName("screen"), ListingMarkup::kScreen);
  EXPECT_EQ(ListingMarkupByName("zxtext2p"), ListingMarkup::kZxText2P);
  EXPECT_EQ(ListingMarkupByName("zmakebas"), ListingMarkup::kZmakebas);
  for (const ListingMarkup markup : kListingMarkups) EXPECT_EQ(ListingMarkupByName(ListingMarkupName(markup)), markup);
  for (const char* unknown : {"", "Screen", "zxtext2p ", "p2txt"}) EXPECT_EQ(ListingMarkupByName(unknown), std::nullopt) << unknown;
}

}  // namespace
}  // namespace brannoc
