#include "core/program/basic_listing.h"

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

using Bytes = std::vector<std::uint8_t>;

Bytes Range(std::uint8_t first, std::uint8_t last) {
  Bytes codes;
  for (int code = first; code <= last; ++code) codes.push_back(static_cast<std::uint8_t>(code));
  return codes;
}

struct ListingCase {
  const char* name;
  std::vector<BasicLine> lines;
  std::string text;  // ListingText of the image that holds these lines
};

const std::vector<ListingCase>& ListingCases() {
  static const std::vector<ListingCase> cases = {
      {"keywords from LPRINT to COPY, each spaced once",
       {{10, Range(0xE1, 0xE9)}, {20, Concat({Range(0xEB, 0xFF)})}},
       "  10 LPRINT LLIST STOP SLOW FAST NEW SCROLL CONT DIM \n"
       "  20 FOR GOTO GOSUB INPUT LOAD LIST LET PAUSE NEXT POKE PRINT PLOT RUN SAVE RAND IF CLS UNPLOT "
       "CLEAR RETURN COPY \n"},
      {"functions from AT to NOT: a space after, none before",
       {{10, Concat({{0xF5}, Range(0xC1, 0xC2), Range(0xC4, 0xD7)})}},
       "  10 PRINT AT TAB CODE VAL LEN SIN COS TAN ASN ACS ATN LN EXP INT SQR SGN ABS PEEK USR STR$ CHR$ NOT \n"},
      {"operators from ** to TO: words spaced, symbols not",
       {{10, Concat({{0xFA}, Zx("A"), Range(0xD8, 0xDF)})}},
       "  10 IF A** OR AND <=>=<> THEN TO \n"},
      {"RND, INKEY$, PI and the quote image stand without spaces",
       {{10, Concat({{0xF1}, Zx("A=INT ("), {0x40}, Zx("*"), {0x42}, Zx(")")})},
         {20, Concat({{0xFA, 0x41}, Zx("=\"\""), {0xDE, 0xEC}, Zx("10")})},
         {30, Concat({{0xF5}, Zx("\""), {0xC0}, Zx("\"")})}},
       "  10 LET A=INT (RND*PI)\n"
       "  20 IF INKEY$=\"\" THEN GOTO 10\n"
       "  30 PRINT \"\"\"\"\n"},
      {"statements as typed",
       {{10, Concat({{0xFA}, Zx("A"), {0xDD}, Zx("B"), {0xDE, 0xEC}, Zx("100")})},
         {20, Concat({{0xEB}, Zx("I=1"), {0xDF}, Zx("10"), {0xE0}, Zx("2")})},
         {30, Concat({{0xFA, 0xD7}, Zx("A"), {0xDA}, Zx("B"), {0xD9}, Zx("C"), {0xDE, 0xE3}})}},
       "  10 IF A<>B THEN GOTO 100\n"
       "  20 FOR I=1 TO 10 STEP 2\n"
       "  30 IF NOT A AND B OR C THEN STOP \n"},
      {"numbers without their hidden form, whatever its bytes",
       {{10, Concat({{0xF5}, ZxNumber("10", {0x84, 0x20, 0x00, 0x00, 0x00})})},
         {20, Concat({{0xF1}, Zx("A="), ZxNumber("1.5", {0x76, 0xF5, 0x0B, 0x7E, 0x76}), Zx("+B")})},
         {9999, Concat({{0xEC}, ZxNumber("20", {0x85, 0x20, 0x00, 0x00, 0x00})})}},
       "  10 PRINT 10\n"
       "  20 LET A=1.5+B\n"
       "9999 GOTO 20\n"},
      {"a hidden form cut short by the line's end",
       {{10, Concat({{0xF5}, Zx("7"), {0x7E, 0x83, 0x60}})}, {20, {0xE3}}},
       "  10 PRINT 7\n"
       "  20 STOP \n"},
      {"REM with machine code, byte by byte",
       {{1, {0xEA, 0x7E, 0x76, 0x3E, 0xC9, 0x01, 0x8B, 0x43, 0xC3, 0x80, 0x7F, 0x00, 0x00, 0xF5}},
         {2, Concat({{0xEA}, Zx("HELLO")})}},
       "   1 REM \\{0x7E}\\{0x76}YTAN \\' %\"\\{0x43}\\{0xC3}\\::\\{0x7F}   PRINT \n"
       "   2 REM HELLO\n"},
      {"graphics and inverse video in a string",
       {{10, Concat({{0xF5, 0x0B}, Range(0x00, 0x0A), Range(0x80, 0x8A), {0x0C, 0x8C, 0xA6, 0x9C, 0x8B, 0x0B}})}},
       "  10 PRINT \" \\' \\ '\\''\\. \\: \\.'\\:'\\##\\,,\\~~\\::\\.:\\:.\\..\\':\\ :\\'.\\ .\\@@\\;;\\!!£%£%A%0%\"\"\n"},
      {"codes that are neither characters nor tokens, in hex",
       {{10, Concat({{0xF5}, Zx("A"), {0x43, 0x6F, 0x70, 0x75, 0x77, 0x7D, 0xC3, 0x76}, Zx("B")})}},
       "  10 PRINT A\\{0x43}\\{0x6F}\\{0x70}\\{0x75}\\{0x77}\\{0x7D}\\{0xC3}\\{0x76}B\n"},
      {"an empty program", {}, ""},
  };
  return cases;
}

TEST(ListBasicProgram, ListsLinesAsTheZX81Does) {
  for (const ListingCase& c : ListingCases()) {
    PImage image;
    image.lines = c.lines;
    const BasicListing listing = ListBasicProgram(image.Build());
    EXPECT_EQ(ListingText(listing), c.text) << c.name;
    EXPECT_EQ(listing.note, "") << c.name;
  }
}

TEST(ListBasicProgram, LineNumbersAndLinesStayApart) {
  PImage image;
  image.lines = {{10, {0xE3}}, {16383, {0xF7}}};
  const BasicListing listing = ListBasicProgram(image.Build());
  ASSERT_EQ(listing.lines.size(), 2U);
  EXPECT_EQ(listing.lines[0].number, 10);
  EXPECT_EQ(listing.lines[1].number, 16383);
  EXPECT_EQ(ListingLineText(listing.lines[1]), "16383 RUN ");
}

struct EndCase {
  const char* name;
  PImage image;
  std::string text;
};

// Where the program area ends in the middle of a line, the listing ends with a note.
TEST(ListBasicProgram, EndsWithANoteWhereALineRunsPastTheArea) {
  PImage longLine;
  longLine.lines = {{10, {0xE3}}, {20, Zx("ABC"), 200}, {30, {0xE3}}};
  PImage cutHeader;
  cutHeader.lines = {{10, {0xE3}}, {20, {0xE3}}};
  cutHeader.dFile = PImage::Address(cutHeader.LineOffset(1) + 2);
  PImage notALine;
  notALine.lines = {{10, {0xE3}}, {16384, {0xE3}}};
  PImage lengthToTheByte;  // a line that ends exactly at D_FILE is whole
  lengthToTheByte.lines = {{10, {0xE3}}};
  lengthToTheByte.dFile = PImage::Address(lengthToTheByte.LineOffset(1));

  PImage shortLength;  // the header's length counts, not the NEWLINE
  shortLength.lines = {{10, Zx("AB"), 2}};
  PImage zeroLength;
  zeroLength.lines = {{10, {}, 0}};

  const std::vector<EndCase> cases = {
      {"a length that stops before the NEWLINE", shortLength,
       "  10 AB\n# The listing ends at 0x4083: a line's header runs past D_FILE.\n"},
      {"a length of 0", zeroLength,
       "  10 \n# The listing ends at 0x4081: a line's header runs past D_FILE.\n"},
      {"a length past D_FILE", longLine,
       "  10 STOP \n# The listing ends at line 20: its length runs past D_FILE.\n"},
      {"a header cut by D_FILE", cutHeader,
       "  10 STOP \n# The listing ends at 0x4083: a line's header runs past D_FILE.\n"},
      {"a line number above 16383", notALine,
       "  10 STOP \n# The listing ends at 0x4083: what follows up to D_FILE is not a BASIC line.\n"},
      {"a line that ends at D_FILE", lengthToTheByte, "  10 STOP \n"},
  };
  for (const EndCase& c : cases) EXPECT_EQ(ListingText(ListBasicProgram(c.image.Build())), c.text) << c.name;
}

// A length that points far beyond the image must not be followed: the listing stops.
TEST(ListBasicProgram, NeverReadsPastTheImage) {
  PImage image;
  image.lines = {{10, Zx("A"), 0xFFFF}};
  Bytes bytes = image.Build();
  // D_FILE just past the end: the whole file is the program area.
  bytes.resize(image.LineOffset(1));
  PImage::PutWord(bytes, 3, PImage::Address(bytes.size()));
  const BasicListing listing = ListBasicProgram(bytes);
  EXPECT_TRUE(listing.lines.empty());
  EXPECT_EQ(listing.note, "The listing ends at line 10: its length runs past D_FILE.");
}

struct ImageCase {
  const char* name;
  Bytes image;
  std::string reason;  // NotAZX81ImageReason; empty for an image
};

TEST(NotAZX81ImageReason, AcceptsADisplayFileFromTheProgramStartToJustPastTheEnd) {
  PImage empty;
  empty.display = {};
  Bytes emptyProgram = empty.Build();  // D_FILE at 0x407D, nothing after the variables' end
  Bytes pastEnd = PImage{}.Build();
  PImage::PutWord(pastEnd, 3, PImage::Address(pastEnd.size()));
  Bytes beyondEnd = PImage{}.Build();
  PImage::PutWord(beyondEnd, 3, PImage::Address(beyondEnd.size() + 1));
  Bytes inSystemVariables = PImage{}.Build();
  PImage::PutWord(inSystemVariables, 3, 0x4060);
  Bytes zeroDFile = PImage{}.Build();
  PImage::PutWord(zeroDFile, 3, 0);

  const std::vector<ImageCase> cases = {
      {"an empty program", emptyProgram, ""},
      {"D_FILE just past the end", pastEnd, ""},
      {"D_FILE beyond the end", beyondEnd,
       "its D_FILE (0x4098) does not point between the program's start and the file's end"},
      {"D_FILE in the system variables", inSystemVariables,
       "its D_FILE (0x4060) does not point between the program's start and the file's end"},
      {"D_FILE 0", zeroDFile, "its D_FILE (0x0000) does not point between the program's start and the file's end"},
      {"an empty file", {}, "the file is empty"},
      {"a file of 65537 bytes", Bytes(65537, 0), "the file is longer than 65536 bytes"},
      {"115 bytes", Bytes(115, 0), "the file is shorter than the system variables"},
  };
  for (const ImageCase& c : cases) {
    EXPECT_EQ(NotAZX81ImageReason(c.image), c.reason) << c.name;
    if (c.reason.empty()) continue;
    const BasicListing listing = ListBasicProgram(c.image);
    EXPECT_TRUE(listing.lines.empty()) << c.name;
    EXPECT_EQ(listing.note, "No program: " + c.reason + ".") << c.name;
  }
}

}  // namespace
}  // namespace brannoc
